/*
 * Keeps a domain's version graph as a singly linked list of vertices, each with its own list of
 * edges, plus a vector of version texts whose positions are the vertex indices. Edges name their
 * target by that index, and getVertex finds a vertex by walking the list that many steps. A path
 * query first runs a breadth-first search from the source, which leaves colors and parent indices
 * in the vertices. It then picks a target and follows the parents back to the source.
 */
#include "migrator/MigrGraph.h"

#include <algorithm>
#include <cstring>

#include "migrator/MigrUtility.h"
#include "platform/nodecls/udro_assert.h"

namespace {

// Main releases match on their first four characters, so "4.6.1" and "4.6.2" share the main
// release "4.6.".
constexpr std::size_t mainReleaseLength = 4;
// Dotted versions are ordered by their first seven characters ("3.3.0.0").
constexpr std::size_t dottedLength = 7;
constexpr std::size_t initialQueueSize = 16;

// Only the first seven characters count: texts that agree there compare equal, and a shorter text
// ends the comparison at its end.
int compareDotted(const std::string& a, const std::string& b) {
  return std::strncmp(a.c_str(), b.c_str(), dottedLength);
}

// The version as MigrUtility converts it, the form compareDotted orders.
std::string dotted(const std::string& version) {
  std::string out;
  MigrUtility::convertFrom2dot3Format(version, out);
  return out;
}

}  // namespace

MigrVertex::~MigrVertex() {
  // Each edge node is deleted after its successor is read, which leaves index_m null.
  while (MigrIndexNode* node = index_m) {
    index_m = node->getNext();
    delete node;
  }
}

void MigrVertex::resetSearchState() {
  color_m = white;
  parent_m = noParent;
  distance_m = farAway;
}

MigrQueue::MigrQueue() : nbrOfElementInQueue_m(0), rear_m(0), front_m(0), queueList_m(initialQueueSize) {}

void MigrQueue::enQueue(int value) {
  // Growing before the write keeps a full ring from overwriting its oldest value; after the write,
  // rear_m wraps to 0 at the end of the vector.
  if (isQueueFull()) grow();
  queueList_m[static_cast<std::size_t>(rear_m)] = value;
  rear_m = (rear_m + 1) % static_cast<int>(queueList_m.size());
  ++nbrOfElementInQueue_m;
}

int MigrQueue::deQueue() {
  UDRO_PRECONDITION(!isQueueEmpty());
  int value = queueList_m[static_cast<std::size_t>(front_m)];
  // front_m wraps like rear_m; the slot read keeps its value until a later write reuses it.
  front_m = (front_m + 1) % static_cast<int>(queueList_m.size());
  --nbrOfElementInQueue_m;
  return value;
}

// The values keep their order, laid out again from index 0.
void MigrQueue::grow() {
  // Doubles the ring and copies from front_m on, with wrap: a full ring of 16 with front_m 14 puts
  // its slots 14, 15 and 0 to 13 at 0 to 15, and the next write goes to 16.
  std::vector<int> bigger(queueList_m.size() * 2);
  for (int i = 0; i < nbrOfElementInQueue_m; ++i)
    bigger[static_cast<std::size_t>(i)] = queueList_m[(static_cast<std::size_t>(front_m + i)) % queueList_m.size()];
  queueList_m.swap(bigger);
  front_m = 0;
  rear_m = nbrOfElementInQueue_m;
}

MigrGraph::MigrGraph(const std::string& name)
    : startVertex_m(nullptr), endVertex_m(nullptr), maxVertex_m(0), name_m(name), isBFSDoneflag_m(true) {
  UDRO_PRECONDITION(name.size() <= maxDomainNameLength);
}

MigrGraph::~MigrGraph() {
  // Each vertex deletes its own edges as it is deleted.
  while (MigrVertex* vertex = startVertex_m) {
    startVertex_m = vertex->getNextVertex();
    delete vertex;
  }
}

void MigrGraph::addEdge(const std::string& from, const std::string& to) {
  // from is added before to, so two new versions get consecutive indices in that order; calling
  // again with the same pair adds a second edge.
  MigrVertex* source = getVertex(addVertex(from));
  int target = addVertex(to);
  MigrIndexNode* node = new MigrIndexNode(target);
  UDRO_PRECONDITION(node);
  // endIndexNode_m lets the edge be appended without walking the list, so a vertex's edges keep
  // the order they were added in, and BFS visits neighbours in that order.
  if (source->getEndIndexNode() == nullptr)
    source->setIndexNode(node);
  else
    source->getEndIndexNode()->setNext(node);
  source->setEndIndexNode(node);
}

int MigrGraph::addVertex(const std::string& key) {
  for (int i = 0; i < maxVertex_m; ++i) {
    // An existing version is found through MigrUtility::mystrcmp, while getIndex compares with ==.
    if (MigrUtility::mystrcmp(vertexKey_m[static_cast<std::size_t>(i)], key) == 0) return i;
  }
  MigrVertex* newVertex = new MigrVertex();
  UDRO_PRECONDITION(newVertex);
  // The vertex key is its index, the same as its position in the vertex list and in vertexKey_m;
  // getVertex and the parent links rely on this.
  newVertex->setKey(maxVertex_m);
  vertexKey_m.push_back(key);
  if (endVertex_m == nullptr)
    startVertex_m = newVertex;
  else
    endVertex_m->setNextVertex(newVertex);
  endVertex_m = newVertex;
  return maxVertex_m++;
}

int MigrGraph::getIndex(const std::string& version) const {
  for (int i = 0; i < maxVertex_m; ++i) {
    if (vertexKey_m[static_cast<std::size_t>(i)] == version) return i;
  }
  return -1;
}

int MigrGraph::getIndexMainRelease(const std::string& version) const {
  for (int i = 0; i < maxVertex_m; ++i) {
    // The first vertex in index order whose first four characters match wins, even when the graph
    // holds several versions of one main release.
    if (std::strncmp(vertexKey_m[static_cast<std::size_t>(i)].c_str(), version.c_str(), mainReleaseLength) == 0)
      return i;
  }
  return -1;
}

MigrVertex* MigrGraph::getVertex(int index) const {
  MigrVertex* vertex = startVertex_m;
  // An index at or past maxVertex_m runs off the end of the list and fails the precondition.
  for (int i = 0; i < index && vertex != nullptr; ++i) vertex = vertex->getNextVertex();
  UDRO_PRECONDITION(vertex);
  return vertex;
}

void MigrGraph::sortVertex(std::vector<int>& order) const {
  order.resize(static_cast<std::size_t>(maxVertex_m));
  for (int i = 0; i < maxVertex_m; ++i) order[static_cast<std::size_t>(i)] = i;
  // Plain string order, not numeric: "10.0" sorts before "9.0".
  std::sort(order.begin(), order.end(), [this](int a, int b) {
    return vertexKey_m[static_cast<std::size_t>(a)] < vertexKey_m[static_cast<std::size_t>(b)];
  });
}

void MigrGraph::BFS(int source) {
  // Every vertex is reset first, so colors and parents left by an earlier search do not carry
  // over; the queue is empty here because each search runs until it drains.
  for (MigrVertex* v = startVertex_m; v != nullptr; v = v->getNextVertex()) v->resetSearchState();
  MigrVertex* start = getVertex(source);
  start->setColor(MigrVertex::gray);
  start->setDistance(0);
  queue_m.enQueue(source);
  while (!queue_m.isQueueEmpty()) {
    MigrVertex* u = getVertex(queue_m.deQueue());
    for (MigrIndexNode* edge = u->getIndexNode(); edge != nullptr; edge = edge->getNext()) {
      MigrVertex* v = getVertex(edge->getKey());
      if (v->getColor() != MigrVertex::white) continue;
      v->setColor(MigrVertex::gray);
      // The parent is stored as the vertex key, which is its index, so getShortestPath can follow
      // it with getVertex.
      v->setParent(u->getKey());
      v->setDistance(u->getDistance() + 1);
      queue_m.enQueue(edge->getKey());
    }
    u->setColor(MigrVertex::black);
  }
}

int MigrGraph::nearestBetween(const std::string& from, const std::string& to) const {
  const std::string low = dotted(from);
  const std::string high = dotted(to);
  std::vector<int> order;
  sortVertex(order);
  for (int index : order) {
    if (getVertex(index)->getColor() == MigrVertex::white) continue;  // not reached by the last search
    const std::string key = dotted(vertexKey_m[static_cast<std::size_t>(index)]);
    if (compareDotted(low, key) < 0 && compareDotted(key, high) < 0) return index;
  }
  return -1;
}

int MigrGraph::getShortestPath(const std::string& from, const std::string& to, std::vector<versionPair>& path,
                               bool exact) {
  path.clear();
  const int source = exact ? getIndex(from) : getIndexMainRelease(from);
  int target = exact ? getIndex(to) : getIndexMainRelease(to);
  // Equal indices, both -1 included, and an unknown source give no path.
  if (source == target || source < 0) return 0;
  BFS(source);
  // The graph's first vertex, as source or target, is headed for directly;
  // otherwise the nearest version after the source that it reaches, so that
  // a branch release (4.4.07 beside 4.6) still finds its own edges.
  if (source > 0 && target > 0) {
    int between = nearestBetween(from, to);
    if (between >= 0) target = between;
  }
  // A target version the graph lacks falls back to the nearest reached version between the two.
  if (target < 0) target = nearestBetween(from, to);
  if (target < 0) return 0;
  std::vector<int> walk;
  // Follows parents from the target back to the source; a vertex without a parent before the
  // source is reached means the search never reached the target, so there is no path.
  for (int v = target; v != source; v = getVertex(v)->getParent()) {
    if (getVertex(v)->getParent() == MigrVertex::noParent) return 0;
    walk.push_back(v);
  }
  walk.push_back(source);
  std::reverse(walk.begin(), walk.end());
  // walk now holds the source first, and n vertices give n - 1 edges: indices 0, 2, 5 give key0 ->
  // key2 and key2 -> key5. domainName stays empty.
  path.resize(walk.size() - 1);
  for (std::size_t k = 0; k + 1 < walk.size(); ++k) {
    path[k].from = vertexKey_m[static_cast<std::size_t>(walk[k])];
    path[k].to = vertexKey_m[static_cast<std::size_t>(walk[k + 1])];
  }
  isBFSDoneflag_m = true;
  return static_cast<int>(path.size());
}

int MigrGraph::getShortestPathActualRelease(const std::string& from, const std::string& to,
                                            std::vector<versionPair>& path) {
  return getShortestPath(from, to, path, true);
}

int MigrGraph::getShortestPathMainRelease(const std::string& from, const std::string& to,
                                          std::vector<versionPair>& path) {
  return getShortestPath(from, to, path, false);
}

bool MigrGraph::isReachable(const std::string& from, const std::string& to) {
  const int source = getIndex(from);
  const int target = getIndex(to);
  if (source < 0 || target < 0) return false;
  BFS(source);
  // True when any vertex the search reached has an edge into the target; with from equal to to
  // this needs a cycle back to it, because reaching the source itself does not count.
  for (MigrVertex* u = startVertex_m; u != nullptr; u = u->getNextVertex()) {
    if (u->getColor() == MigrVertex::white) continue;
    for (MigrIndexNode* edge = u->getIndexNode(); edge != nullptr; edge = edge->getNext()) {
      if (edge->getKey() == target) return true;
    }
  }
  return false;
}
