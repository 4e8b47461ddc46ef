// The version graph: nearest-version search and fresh state per search.
#include <gtest/gtest.h>

#include "migrator/MigrGraph.h"

namespace {

// V1 < V2 < V3 < V4 in version order, V1 the graph's first vertex.
const char* const V1 = "A3.300";
// The names are compared by version order, not by order of addition.
const char* const V2 = "A3.400";
const char* const V3 = "A4.400";
const char* const V4 = "A4.500";

// Adds the edges V1>V2, V2>V3, V1>V3 and V3>V4: V1 reaches V3 directly or through V2, and V4 can
// be reached only through V3.
void addFourVersions(MigrGraph& graph) {
  graph.addEdge(V1, V2);
  graph.addEdge(V2, V3);
  graph.addEdge(V1, V3);
  graph.addEdge(V3, V4);
}

// Writes each edge as "from>to " with a trailing space, so every expected string below ends in a
// space.
std::string edges(const std::vector<versionPair>& path) {
  std::string text;
  for (const versionPair& p : path) text += p.from + ">" + p.to + " ";
  return text;
}

TEST(MigrGraph, FromTheFirstVertexTheTargetItself) {
  MigrGraph graph("MgchMgsl");
  addFourVersions(graph);
  std::vector<versionPair> path;
  // The result is the number of edges; the direct edge V1>V3 is taken rather than the two edges
  // through V2.
  EXPECT_EQ(1, graph.getShortestPathActualRelease(V1, V3, path));
  EXPECT_EQ("A3.300>A4.400 ", edges(path));
}

TEST(MigrGraph, FromAnotherVertexTheNearestVersionBetween) {
  MigrGraph graph("MgchMgsl");
  addFourVersions(graph);
  std::vector<versionPair> path;
  // The path from V2 toward V4 stops at V3, one edge, instead of going on to V4.
  EXPECT_EQ(1, graph.getShortestPathActualRelease(V2, V4, path));
  EXPECT_EQ("A3.400>A4.400 ", edges(path));
}

TEST(MigrGraph, NoPath) {
  MigrGraph graph("MgchMgsl");
  addFourVersions(graph);
  std::vector<versionPair> path;
  // Each case returns 0.
  EXPECT_EQ(0, graph.getShortestPathActualRelease(V2, V2, path));        // from equal to to
  EXPECT_EQ(0, graph.getShortestPathActualRelease("A2.000", V4, path));  // from not in the graph
  EXPECT_EQ(0, graph.getShortestPathActualRelease(V4, V1, path));        // against the edges
}

TEST(MigrGraph, AbsentTargetLeadsToTheFirstVersionBetween) {
  MigrGraph graph("MgchMgsl");
  addFourVersions(graph);
  std::vector<versionPair> path;
  // A5.000 is not in the graph; from V3 the path ends at V4, the only version after V3 and before
  // the target. From V4 no version lies between, so the result is 0.
  EXPECT_EQ(1, graph.getShortestPathActualRelease(V3, "A5.000", path));
  EXPECT_EQ("A4.400>A4.500 ", edges(path));
  EXPECT_EQ(0, graph.getShortestPathActualRelease(V4, "A5.000", path));  // nothing between
}

// A branch release whose own edge skips a version between it and the target
// that it cannot reach: the search heads for the nearest version it reaches.
TEST(MigrGraph, BranchReleasePassesVersionsItCannotReach) {
  MigrGraph graph("MgchMgsl");
  graph.addEdge("A4.300", "A4.400");
  graph.addEdge("A4.600", "A5.000");
  graph.addEdge("A5.000", "A5.100");
  graph.addEdge("A4.407", "A5.200");
  graph.addEdge("A5.100", "A5.200");
  graph.addEdge("A5.200", "A5.300");
  std::vector<versionPair> path;
  // A4.407 cannot reach A5.000 or A5.100, but its own edge leads to A5.200, which lies below the
  // target A5.300, so one edge is returned. From A4.600 the nearest reachable version is A5.000,
  // and A4.400 has no edge leaving it.
  EXPECT_EQ(1, graph.getShortestPathActualRelease("A4.407", "A5.300", path));
  EXPECT_EQ("A4.407>A5.200 ", edges(path));
  EXPECT_EQ(1, graph.getShortestPathActualRelease("A4.407", "A5.200", path));
  EXPECT_EQ("A4.407>A5.200 ", edges(path));
  EXPECT_EQ(1, graph.getShortestPathActualRelease("A4.600", "A5.300", path));
  EXPECT_EQ("A4.600>A5.000 ", edges(path));
  EXPECT_EQ(0, graph.getShortestPathActualRelease("A4.400", "A5.300", path));  // no edge leaves 4.4
}

TEST(MigrGraph, MainReleaseSearchStartsAtTheFirstVertexOfThatRelease) {
  MigrGraph graph("MgchMgsl");
  addFourVersions(graph);
  std::vector<versionPair> path;
  // Neither A3.407 nor A4.407 is a vertex; the search starts at A3.400, the first vertex of
  // release A3.4, and takes V2>V3, ending at A4.400.
  EXPECT_EQ(1, graph.getShortestPathMainRelease("A3.407", "A4.407", path));
  EXPECT_EQ("A3.400>A4.400 ", edges(path));
}

TEST(MigrGraph, DuplicateEdgeChangesNothing) {
  MigrGraph graph("MgchMgsl");
  addFourVersions(graph);
  // Adding V2>V3 a second time leaves the result exactly as before.
  graph.addEdge(V2, V3);
  std::vector<versionPair> path;
  EXPECT_EQ(1, graph.getShortestPathActualRelease(V2, V4, path));
  EXPECT_EQ("A3.400>A4.400 ", edges(path));
}

// A search must not see what an earlier one left in the vertices.
TEST(MigrGraph, RepeatedAndInterleavedSearchesEqualAFreshGraphs) {
  // Five pairs are replayed for three rounds on one graph, and each result is compared with a new
  // graph built for that search alone, so anything an earlier search left in the vertices would
  // show as a different count or path.
  const std::pair<const char*, const char*> searches[] = {{V1, V3}, {V2, V4}, {V3, V4}, {V1, V4}, {V2, V3}};
  MigrGraph used("used");
  addFourVersions(used);
  for (int round = 0; round < 3; ++round) {
    for (const auto& s : searches) {
      MigrGraph fresh("fresh");
      addFourVersions(fresh);
      std::vector<versionPair> expected;
      std::vector<versionPair> got;
      const int n = fresh.getShortestPathActualRelease(s.first, s.second, expected);
      EXPECT_EQ(n, used.getShortestPathActualRelease(s.first, s.second, got)) << s.first << ">" << s.second;
      EXPECT_EQ(edges(expected), edges(got));
    }
  }
}

TEST(MigrGraph, ReachabilityOverAnyNumberOfEdges) {
  MigrGraph graph("test");
  addFourVersions(graph);
  EXPECT_TRUE(graph.isReachable(V2, V4));
  EXPECT_FALSE(graph.isReachable(V4, V2));
  // Reachability needs at least one edge, so V1 cannot reach itself until the edge V4>V1 closes a
  // cycle.
  EXPECT_FALSE(graph.isReachable(V1, V1));  // no cycle
  graph.addEdge(V4, V1);
  EXPECT_TRUE(graph.isReachable(V1, V1));
}

TEST(MigrGraph, GrowsPastTheNodesFixedSizes) {
  MigrGraph graph("big");
  const int versions = 200;  // more vertices than the node's 80 and a longer path than its 10 edges
  // The chain V0 to V199 has 199 edges, and the edge to the long name makes 200, which is why the
  // count equals versions; vertices are numbered by insertion, so the long name is vertex 200.
  for (int i = 0; i + 1 < versions; ++i) graph.addEdge("V" + std::to_string(i), "V" + std::to_string(i + 1));
  graph.addEdge("V" + std::to_string(versions - 1), "a-version-name-of-more-than-twenty");
  std::vector<versionPair> path;
  EXPECT_EQ(versions, graph.getShortestPathActualRelease("V0", "a-version-name-of-more-than-twenty", path));
  EXPECT_EQ("a-version-name-of-more-than-twenty", path.back().to);
  EXPECT_EQ("a-version-name-of-more-than-twenty", graph.getVertexKey(versions));
}

TEST(MigrQueue, KeepsOrderWhileGrowing) {
  MigrQueue queue;
  // Enqueues 0 to 9 and dequeues 0 to 4, so the head has moved on; the next 90 items first wrap
  // around and then force the queue to grow, and FIFO order must survive both.
  for (int i = 0; i < 10; ++i) queue.enQueue(i);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(i, queue.deQueue());
  for (int i = 10; i < 100; ++i) queue.enQueue(i);  // wraps, then grows
  for (int i = 5; i < 100; ++i) EXPECT_EQ(i, queue.deQueue());
  EXPECT_TRUE(queue.isQueueEmpty());
}

}  // namespace
