// The composed test streams and their manifests (what the composer put in).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tvx::ts::test {

struct Manifest {
    std::map<std::string, std::string> values; // single "key value" lines
    struct Service {
        int sid = 0, pmt = 0, pcr = 0, video = 0, teletext = 0, subtitle = 0, type = 0;
        std::vector<int> audio;
        std::vector<std::string> langs;
        std::string name, provider;
    };
    std::vector<Service> services;
    struct Event {
        int sid, id;
        int64_t start;
        int duration;
        std::string lang, name, text;
    };
    std::vector<Event> events;
    struct Stream {
        int pid;
        std::string kind;
        int units;
        int64_t firstPts;
        int step;
    };
    std::vector<Stream> streams;
    std::vector<std::pair<int, int>> dropped; // pid, index among that PID's packets
    int Int(const std::string& key) const;
};

std::string StreamPath(const std::string& name); // "<dir>/<name>.ts"
std::vector<uint8_t> ReadStream(const std::string& name);
Manifest ReadManifest(const std::string& name);

} // namespace tvx::ts::test
