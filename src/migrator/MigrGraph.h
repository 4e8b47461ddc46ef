// The version graph of one migration domain: vertices are database versions,
// edges the version steps the domain registered (and the cloning paths inside
// one main release). The driver asks it for the path from the current version
// towards the target and takes its first edge as the domain's next step.
//
// Every search starts from fresh vertex state, so a graph answers the same
// whatever it was asked before.
#ifndef KELDO_MIGRATOR_MIGRGRAPH_H
#define KELDO_MIGRATOR_MIGRGRAPH_H

#include <string>
#include <vector>

// One edge of a found path; domainName is the caller's to fill in.
struct versionPair {
  std::string domainName;
  std::string from;
  std::string to;
};

// One edge in a vertex's adjacency list: the index of the vertex it leads to.
class MigrIndexNode {
 public:
  explicit MigrIndexNode(int key) : key_m(key), nextNode_m(nullptr) {}
  int getKey() const { return key_m; }
  void setNext(MigrIndexNode* next) { nextNode_m = next; }
  MigrIndexNode* getNext() const { return nextNode_m; }

 private:
  int key_m;
  MigrIndexNode* nextNode_m;
};

class MigrVertex {
 public:
  enum T_COLOR { white = 0, gray = 1, black = 2 };
  static constexpr int noParent = -1;
  static constexpr int farAway = 9999;  // distance of a vertex no search has reached

  MigrVertex() = default;
  MigrVertex(const MigrVertex&) = delete;
  MigrVertex& operator=(const MigrVertex&) = delete;
  ~MigrVertex();  // frees the adjacency list

  void setKey(int key) { key_m = key; }
  int getKey() const { return key_m; }
  void setNextVertex(MigrVertex* next) { nextVertex_m = next; }
  MigrVertex* getNextVertex() const { return nextVertex_m; }
  void setIndexNode(MigrIndexNode* node) { index_m = node; }
  MigrIndexNode* getIndexNode() const { return index_m; }
  void setEndIndexNode(MigrIndexNode* node) { endIndexNode_m = node; }
  MigrIndexNode* getEndIndexNode() const { return endIndexNode_m; }
  void setColor(T_COLOR color) { color_m = color; }
  T_COLOR getColor() const { return color_m; }
  void setParent(int parent) { parent_m = parent; }
  int getParent() const { return parent_m; }
  void setDistance(int distance) { distance_m = distance; }
  int getDistance() const { return distance_m; }

  // White, no parent, out of reach: the state every search starts from.
  void resetSearchState();

 private:
  int key_m = -1;
  MigrIndexNode* index_m = nullptr;
  MigrIndexNode* endIndexNode_m = nullptr;
  MigrVertex* nextVertex_m = nullptr;
  T_COLOR color_m = white;
  int parent_m = noParent;
  int distance_m = farAway;
};

// The breadth-first search queue: a ring of ints that grows when full.
class MigrQueue {
 public:
  MigrQueue();
  void enQueue(int value);
  // An empty queue is a broken precondition.
  int deQueue();
  bool isQueueEmpty() const { return nbrOfElementInQueue_m == 0; }
  // True when the next enQueue must grow the ring.
  bool isQueueFull() const { return nbrOfElementInQueue_m == static_cast<int>(queueList_m.size()); }

 private:
  void grow();

  int nbrOfElementInQueue_m;
  int rear_m;   // next write index
  int front_m;  // next read index
  std::vector<int> queueList_m;
};

class MigrGraph {
 public:
  // Domain names have at most 9 characters; a longer one is a broken precondition.
  static constexpr std::size_t maxDomainNameLength = 9;

  explicit MigrGraph(const std::string& name);
  MigrGraph(const MigrGraph&) = delete;
  MigrGraph& operator=(const MigrGraph&) = delete;
  ~MigrGraph();

  const std::string& getName() const { return name_m; }
  // Adds both versions as vertices when new, and one edge from -> to.
  void addEdge(const std::string& from, const std::string& to);
  // The number of edges of the path found (0: none); path holds them, first
  // edge first. The first looks versions up exactly, the second by main
  // release (first four characters). A search from a vertex other than the
  // graph's first heads for the nearest version between source and target.
  int getShortestPathActualRelease(const std::string& from, const std::string& to, std::vector<versionPair>& path);
  int getShortestPathMainRelease(const std::string& from, const std::string& to, std::vector<versionPair>& path);
  // Whether one or more edges lead from from to to.
  bool isReachable(const std::string& from, const std::string& to);
  const std::string& getVertexKey(int index) const { return vertexKey_m.at(static_cast<std::size_t>(index)); }
  // True from creation on, and again after every search that finds a path.
  bool areAllMigrationRoutinsCalled() const { return isBFSDoneflag_m; }

 private:
  int addVertex(const std::string& key);
  int getIndex(const std::string& version) const;
  int getIndexMainRelease(const std::string& version) const;
  MigrVertex* getVertex(int index) const;
  // Vertex indices by ascending key.
  void sortVertex(std::vector<int>& order) const;
  void BFS(int source);
  int getShortestPath(const std::string& from, const std::string& to, std::vector<versionPair>& path, bool exact);
  // The first vertex, in key order, strictly between from and to that the
  // last search (BFS) reached; -1 when none.
  int nearestBetween(const std::string& from, const std::string& to) const;

  MigrVertex* startVertex_m;
  MigrVertex* endVertex_m;
  std::vector<std::string> vertexKey_m;
  int maxVertex_m;
  MigrQueue queue_m;
  std::string name_m;
  bool isBFSDoneflag_m;
};

#endif
