// The server's rooms (server/src/core/<room>/) stand in layers: each room's
// files include only rooms below it, and nothing in the core, the server
// itself included, knows a module by name; modules register from their own
// files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace servertest {
namespace {

namespace fs = std::filesystem;

// Bottom first.
const std::vector<std::string> kLayers = {"logging", "dispatch", "loop", "connection", "session", "request"};

fs::path ServerSources() {
    const char* root = std::getenv("REC_SOURCE_DIR");
    return root ? fs::path(root) / "server" / "src" : fs::path();
}

int LayerOf(const std::string& room) {
    const auto it = std::find(kLayers.begin(), kLayers.end(), room);
    return it == kLayers.end() ? -1 : static_cast<int>(it - kLayers.begin());
}

// The core's files, and the server's own, which stands on top of every room.
std::vector<fs::path> CoreFiles() {
    const fs::path src = ServerSources();
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(src / "core"))
        if (e.path().extension() == ".h" || e.path().extension() == ".cpp") files.push_back(e.path());
    for (const char* top : {"Server.h", "Server.cpp"}) files.push_back(src / top);
    return files;
}

TEST(ServerRooms, EachRoomIncludesOnlyTheRoomsBelowIt) {
    ASSERT_FALSE(ServerSources().empty()) << "REC_SOURCE_DIR not set";
    const fs::path core = ServerSources() / "core";
    const std::regex include(R"re(^\s*#\s*include\s*"core/([^/"]+)/)re");
    std::vector<std::string> found;
    for (const fs::path& file : CoreFiles()) {
        const fs::path rel = fs::relative(file, core);
        // A file in core/ itself is shared by every room and includes none;
        // one outside core/ is the server, above them all.
        const bool top = rel.begin()->string() == "..";
        const bool shared = !top && std::distance(rel.begin(), rel.end()) == 1;
        const std::string room = top || shared ? "" : rel.begin()->string();
        const int layer = top ? static_cast<int>(kLayers.size()) : shared ? -1 : LayerOf(room);
        if (!top && !shared && layer < 0) {
            found.push_back(rel.string() + ": a room missing from the order of layers");
            continue;
        }
        std::ifstream in(file);
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            const int below = LayerOf(m[1]);
            if (below < 0 || below > layer || (shared && below >= 0))
                found.push_back(rel.string() + ":" + std::to_string(n) + ": " + line);
        }
    }
    std::string report;
    for (const auto& f : found) report += f + "\n";
    EXPECT_TRUE(found.empty()) << "includes against the order " << ::testing::PrintToString(kLayers) << ":\n"
                               << report;
}

TEST(ServerRooms, TheCoreNamesNoModule) {
    ASSERT_FALSE(ServerSources().empty()) << "REC_SOURCE_DIR not set";
    // A module's header, class or registered name.
    const std::regex module(R"(Module\.h"|Renegociacao|REC22000\.|rdm[A-Z])");
    std::vector<std::string> found;
    for (const fs::path& file : CoreFiles()) {
        std::ifstream in(file);
        std::string line;
        for (int n = 1; std::getline(in, line); ++n)
            if (std::regex_search(line, module))
                found.push_back(fs::relative(file, ServerSources()).string() + ":" + std::to_string(n) + ": " + line);
    }
    std::string report;
    for (const auto& f : found) report += f + "\n";
    EXPECT_TRUE(found.empty()) << "the server core names a module:\n" << report;
}

}  // namespace
}  // namespace servertest
