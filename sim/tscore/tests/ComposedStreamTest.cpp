// Tables and guide events read back from composed streams match what the
// composer put in.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "PsiDatabase.h"
#include "TestStreams.h"
#include "TsDemux.h"

using namespace tvx::ts;
using namespace tvx::ts::test;

namespace {

// Follows every table PID the database asks for, as the PSI parser does.
PsiDatabase Collect(const std::string& name, size_t chunk = 3000, size_t limit = SIZE_MAX)
{
    PsiDatabase db;
    // The sink maps further PIDs on the demultiplexer it belongs to. The pointer is filled in once
    // the object exists and before anything is fed, so the sink does not see it null.
    TsDemux* self = nullptr;
    TsDemux demux([&](const DemuxData& d) {
        if (db.AddSection(d.pid, d.data, d.size))
            for (uint16_t pid : db.WantedPids())
                self->Map(0, pid, MapContent::Psi);
    });
    self = &demux;
    // These first PIDs must be mapped before feeding. Without them no section would reach the
    // sink, and the sink is what maps the later ones.
    for (uint16_t pid : db.WantedPids())
        demux.Map(0, pid, MapContent::Psi);
    std::vector<uint8_t> s = ReadStream(name);
    // The default limit keeps the whole stream; a smaller one shows the database as it stood
    // partway through.
    s.resize(std::min(s.size(), limit));
    // The default chunk of 3000 bytes is 15 packets of 188 bytes and 180 bytes over, so packets
    // straddle the chunk boundaries.
    for (size_t i = 0; i < s.size(); i += chunk)
        demux.Feed(s.data() + i, std::min(chunk, s.size() - i));
    return db;
}

} // namespace

TEST(ComposedStream, ServicesMatchTheComposer)
{
    Manifest m = ReadManifest("basic188");
    ASSERT_FALSE(m.services.empty());
    // All three streams are held against the one manifest of basic188: neither the packet size nor
    // the damage may change what the tables say.
    for (const char* name : {"basic188", "basic204", "damaged"}) {
        PsiDatabase db = Collect(name);
        EXPECT_EQ(db.TransportStreamId(), m.Int("tsid")) << name;
        EXPECT_EQ(db.OriginalNetworkId(), m.Int("onid"));
        EXPECT_EQ(db.NetworkId(), m.Int("network_id"));
        EXPECT_EQ(Utf16ToUtf8(db.NetworkName()), m.values["network_name"]);
        uint32_t all = PsiDatabase::kHavePat | PsiDatabase::kHaveAllPmts | PsiDatabase::kHaveSdt |
                       PsiDatabase::kHaveNit | PsiDatabase::kHaveEitPf | PsiDatabase::kHaveEitSchedule;
        EXPECT_EQ(db.StatusBits(), all) << name;
        ASSERT_EQ(db.ServiceIds().size(), m.services.size());
        for (const auto& ms : m.services) {
            auto si = db.Service(static_cast<uint16_t>(ms.sid));
            ASSERT_TRUE(si) << ms.sid;
            EXPECT_EQ(si->pmtPid, ms.pmt);
            EXPECT_EQ(si->pcrPid, ms.pcr);
            EXPECT_EQ(si->videoPid, ms.video);
            EXPECT_EQ(std::vector<int>(si->audioPids.begin(), si->audioPids.end()), ms.audio);
            EXPECT_EQ(si->audioLangs, ms.langs);
            EXPECT_EQ(si->teletextPid, ms.teletext);
            EXPECT_EQ(si->subtitlePid, ms.subtitle);
            EXPECT_EQ(si->serviceType, ms.type);
            EXPECT_EQ(Utf16ToUtf8(si->name), ms.name);
            EXPECT_EQ(Utf16ToUtf8(si->provider), ms.provider);
            // A PID of 0 in the manifest stands for a service without teletext, which has no pages
            // to check. Subtitles below work the same way.
            if (ms.teletext) {
                EXPECT_EQ(si->teletextPages.size(), 3u);
            }
            if (ms.subtitle) {
                EXPECT_EQ(si->subtitlePages.at(0).compositionPage, 1);
            }
        }
    }
}

TEST(ComposedStream, GuideEventsInEveryLanguage)
{
    Manifest m = ReadManifest("basic188");
    PsiDatabase db = Collect("basic188");
    for (const auto& ms : m.services) {
        uint16_t sid = static_cast<uint16_t>(ms.sid);
        std::vector<EitEvent> sched = db.Schedule(sid);
        // The manifest has one entry per event and language, so an event in three languages
        // appears three times. The set reduces these to one id, which is what the schedule is
        // counted against.
        std::set<int> ids;
        for (const auto& e : m.events)
            if (e.sid == ms.sid)
                ids.insert(e.id);
        ASSERT_EQ(sched.size(), ids.size()) << ms.sid;
        // Strictly rising start times also rule out an event listed twice. The checks of sched[0]
        // and sched[1] further down rest on this order.
        for (size_t i = 1; i < sched.size(); ++i)
            EXPECT_LT(sched[i - 1].start, sched[i].start);
        for (const auto& e : m.events) {
            if (e.sid != ms.sid)
                continue;
            const EitEvent* got = nullptr;
            for (const auto& g : sched)
                if (g.eventId == e.id)
                    got = &g;
            ASSERT_TRUE(got) << e.id;
            EXPECT_EQ(got->start, e.start);
            EXPECT_EQ(got->duration, e.duration);
            // Without this flag a missing language would pass unnoticed, since the comparisons
            // inside the loop would simply not run.
            bool found = false;
            for (const auto& t : got->texts)
                if (t.lang == e.lang) {
                    found = true;
                    EXPECT_EQ(Utf16ToUtf8(t.name), e.name);
                    EXPECT_EQ(Utf16ToUtf8(t.text), e.text);
                }
            EXPECT_TRUE(found) << e.lang;
        }
        // Index 0 asks for the present event and 1 for the following one; in the composed stream
        // these are the first two of the schedule.
        auto present = db.PresentFollowing(sid, 0);
        auto following = db.PresentFollowing(sid, 1);
        ASSERT_TRUE(present && following);
        EXPECT_EQ(present->eventId, sched[0].eventId);
        EXPECT_EQ(following->eventId, sched[1].eventId);
        EXPECT_EQ(present->running, 4);
        EXPECT_EQ(present->texts.size(), 3u);
    }
}

TEST(ComposedStream, PidChangeFollowsTheNewPmt)
{
    Manifest m = ReadManifest("pidchange");
    ASSERT_FALSE(m.services.empty());
    std::string change = m.values["pid_change"];
    // Skips the three characters of "to=" and reads the decimal number after it; stoi stops at the
    // first character that is not a digit.
    int to = std::stoi(change.substr(change.find("to=") + 3));
    uint16_t sid = static_cast<uint16_t>(m.services[0].sid);
    std::vector<uint8_t> s = ReadStream("pidchange");
    // The first quarter of the stream has to end before the PID change, so this database still
    // holds the old PMT.
    PsiDatabase first = Collect("pidchange", 3000, s.size() / 4);
    EXPECT_EQ(first.Service(sid)->videoPid, m.services[0].video);
    PsiDatabase all = Collect("pidchange");
    EXPECT_EQ(all.Service(sid)->videoPid, to);
    EXPECT_EQ(all.Service(sid)->pcrPid, to);
    // The version shows that the PMT held at the end is the changed one.
    EXPECT_EQ(all.Pmt(sid)->version, 1);
}
