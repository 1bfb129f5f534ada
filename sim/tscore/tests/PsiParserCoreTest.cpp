// The PSI parser's answers on composed streams: the pins follow the selected
// service through a PID change; guide records carry the chosen language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PsiParserCore.h"
#include "TestStreams.h"
#include "TsDemux.h"

using namespace tvx::ts;
using namespace tvx::ts::test;

namespace {

std::vector<PinPlan> FeedParser(PsiParserCore& core, const std::string& name)
{
    std::vector<PinPlan> plans;
    TsDemux* self = nullptr;
    TsDemux demux([&](const DemuxData& d) {
        if (auto p = core.AddSection(d.pid, d.data, d.size))
            plans.push_back(*p);
        for (uint16_t pid : core.Db().WantedPids())
            self->Map(0, pid, MapContent::Psi);
    });
    self = &demux;
    for (uint16_t pid : core.Db().WantedPids())
        demux.Map(0, pid, MapContent::Psi);
    std::vector<uint8_t> s = ReadStream(name);
    demux.Feed(s.data(), s.size());
    return plans;
}

std::u16string RecordText(const uint8_t* p)
{
    std::u16string s;
    for (; p[0] || p[1]; p += 2)
        s += char16_t(p[0] | (p[1] << 8));
    return s;
}

int32_t At32(const uint8_t* r, size_t off)
{
    return int32_t(r[off] | (r[off + 1] << 8) | (r[off + 2] << 16) | (uint32_t(r[off + 3]) << 24));
}

} // namespace

TEST(PsiParserCore, PinsFollowThePidChange)
{
    Manifest m = ReadManifest("pidchange");
    ASSERT_FALSE(m.services.empty());
    const auto& s0 = m.services[0];
    std::string change = m.values["pid_change"];
    uint16_t to = static_cast<uint16_t>(std::stoi(change.substr(change.find("to=") + 3)));
    PsiParserCore core;
    // The channel list's PIDs before any table has arrived, and an audio PID
    // that the PMT does not know.
    PinPlan first = core.Select(0, static_cast<uint16_t>(s0.sid), static_cast<uint16_t>(s0.video), 0x999);
    EXPECT_EQ(first.video, s0.video);
    std::vector<PinPlan> plans = FeedParser(core, "pidchange");
    ASSERT_GE(plans.size(), 2u);
    EXPECT_EQ(plans[0].video, s0.video);
    EXPECT_EQ(plans[0].audio, s0.audio[0]); // unknown audio PID: the first of the PMT
    EXPECT_EQ(plans[0].teletext, s0.teletext);
    EXPECT_EQ(plans[0].subtitle, s0.subtitle);
    EXPECT_EQ(plans.back().video, to);
    EXPECT_EQ(plans.back().pcr, to);
    EXPECT_EQ(core.Plan().audio, s0.audio[0]);
    // A service selected by the second language keeps it.
    EXPECT_EQ(core.Select(0, static_cast<uint16_t>(s0.sid), kNone16, static_cast<uint16_t>(s0.audio[1])).audio,
              s0.audio[1]);
    // No service and no video: the service stays, the audio track changes.
    const PinPlan track = core.Select(0, 0, 0, static_cast<uint16_t>(s0.audio[0]));
    EXPECT_EQ(core.SelectedService(), s0.sid);
    EXPECT_EQ(track.video, to);
    EXPECT_EQ(track.audio, s0.audio[0]);
    // A new multiplex starts the tables over.
    core.Select(474000, kNone16, kNone16, kNone16);
    EXPECT_EQ(core.Db().StatusBits(), 0u);
    EXPECT_EQ(core.Plan(), PinPlan());
}

TEST(PsiParserCore, GuideRecordsInTheChosenLanguage)
{
    Manifest m = ReadManifest("basic188");
    ASSERT_FALSE(m.services.empty());
    PsiParserCore core;
    core.SetLanguage(('d' << 16) | ('e' << 8) | 'u');
    FeedParser(core, "basic188");
    uint16_t sid = static_cast<uint16_t>(m.services[1].sid);
    std::vector<uint8_t> rec(2 * kEpgRecordSize);
    ASSERT_EQ(core.PresentFollowing(sid, rec.data(), rec.data() + kEpgRecordSize), 2);
    std::vector<const Manifest::Event*> deu;
    for (const auto& e : m.events)
        if (e.sid == sid && e.lang == "deu")
            deu.push_back(&e);
    ASSERT_GE(deu.size(), 9u);
    const uint8_t* r = rec.data();
    EXPECT_EQ(r[0] | (r[1] << 8), sid);
    EXPECT_EQ(r[2] | (r[3] << 8), deu[0]->id);
    CivilTime c = ToCivil(deu[0]->start);
    EXPECT_EQ(At32(r, 8), c.minute);
    EXPECT_EQ(At32(r, 12), c.hour);
    EXPECT_EQ(At32(r, 16), c.day);
    EXPECT_EQ(At32(r, 20), c.month);
    EXPECT_EQ(At32(r, 24), c.year);
    EXPECT_EQ(At32(r, 40), deu[0]->duration / 60);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 36)), "deu");
    EXPECT_EQ(Utf16ToUtf8(RecordText(r + 48)), deu[0]->name);
    EXPECT_EQ(Utf16ToUtf8(RecordText(r + 560)), deu[0]->text);
    EXPECT_EQ(r[kEpgRecordSize + 2] | (r[kEpgRecordSize + 3] << 8), deu[1]->id);

    // Pages of the schedule: 4 a page; the third page has what is left.
    std::vector<uint8_t> page(4 * kEpgRecordSize);
    EXPECT_EQ(core.EventList(sid, 0, 4, page.data()), 4);
    EXPECT_EQ(page[2] | (page[3] << 8), deu[0]->id);
    EXPECT_EQ(core.EventList(sid, 2, 4, page.data()), int(deu.size()) - 8);
    EXPECT_EQ(core.EventList(sid, 7, 4, page.data()), 0);
    // Without a preference the first language of the event is taken.
    core.SetLanguage(0);
    core.PresentFollowing(sid, rec.data(), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 36)), "eng");
    EXPECT_EQ(core.ScramblingPid(sid), 0);
}
