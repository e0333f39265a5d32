// The clock and the event model of sync: every machine that has read the
// same events shows the same list, whatever order they arrived in.
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <map>
#include <random>

#include "store/SyncClock.h"
#include "store/SyncModel.h"

namespace {

// One clock goes through all the steps, so each result depends on the steps before it. A tick
// takes the wall clock if that is ahead of the last stamp, with counter 0; otherwise it keeps the
// stamp's time and adds 1 to the counter. After {2000, 7} is observed, a tick at 1006 gives {2000,
// 8}, and one at 2500 gives {2500, 0}.
TEST(SyncClock, StampsGoForwardAndStayNearTheWallClock) {
  // Each step: the wall clock, then either a tick (expect) or a stamp observed.
  struct TStep {
    uint64_t Wall;
    bool Observe;
    TSyncStamp Stamp;  // observed, or expected from the tick
  };
  // The step that uses it observes far + 2000 with the wall clock at 2500, which is 501 ms more
  // than kMaxDriftMs ahead. The next tick gives {2500, 1}, so one machine with a wrong clock
  // cannot drag the others along.
  const uint64_t far = 1000 + TSyncClock::kMaxDriftMs + 1;
  const std::vector<TStep> steps = {
      {1000, false, {1000, 0}},
      {1000, false, {1000, 1}},   // same millisecond
      {990, false, {1000, 2}},    // the wall clock went back
      {1005, false, {1005, 0}},
      {1005, true, {2000, 7}},    // another machine is ahead
      {1006, false, {2000, 8}},
      {2500, false, {2500, 0}},
      {2500, true, {far + 2000, 0}},  // a day ahead: not taken in
      {2500, false, {2500, 1}},
      {2500, true, {100, 0}},     // behind: changes nothing
      {2501, false, {2501, 0}},
  };
  uint64_t wall = 0;
  // The clock reads the time through this function, which sees wall by reference. So wall has to
  // be set before Observe as well as before Tick.
  TSyncClock clock([&] { return wall; });
  for (size_t i = 0; i < steps.size(); ++i) {
    wall = steps[i].Wall;
    if (steps[i].Observe) {
      clock.Observe(steps[i].Stamp);
      continue;
    }
    const TSyncStamp got = clock.Tick();
    EXPECT_EQ(got, steps[i].Stamp) << "step " << i << ": " << got.Wall << "." << got.Counter;
  }
}

TEST(SyncPosition, BetweenIsStrictlyBetweenAndNeverEndsInZero) {
  // An empty bound means an open end: no lower limit for a, no upper limit for b. The result is
  // returned so that the insertion loop below can check and use it in one step.
  auto check = [](const QByteArray& a, const QByteArray& b) {
    const QByteArray m = SyncPositionBetween(a, b);
    EXPECT_FALSE(m.isEmpty());
    // A position ending in zero could leave a gap that nothing fits into: no byte string lies
    // between 01 and 01 00.
    EXPECT_NE(m.back(), '\0') << m.toHex().constData();
    if (!a.isEmpty()) {
      EXPECT_LT(a, m) << a.toHex().constData() << " " << m.toHex().constData();
    }
    if (!b.isEmpty()) {
      EXPECT_LT(m, b) << m.toHex().constData() << " " << b.toHex().constData();
    }
    return m;
  };
  const QByteArray s1 = SyncPositionOfStamp({1767225600000, 0});
  const QByteArray s2 = SyncPositionOfStamp({1767225600000, 1});
  const QByteArray s3 = SyncPositionOfStamp({1767225600001, 0});
  EXPECT_LT(s1, s2);
  EXPECT_LT(s2, s3);
  // Positions are compared byte by byte from the front, so the high bytes of the time must come
  // first. With the low byte first, 255 would start with ff and 256 with 00, and the order would
  // be reversed.
  EXPECT_LT(SyncPositionOfStamp({255, 0xFFFFFFFF}), SyncPositionOfStamp({256, 0}));
  // The tight pairs force a longer result. Between 01 ff ff and 02 something like 01 ff ff 80
  // fits. Between 01 and 01 00 01 the short answer 01 00 would end in zero, so it has to be
  // something like 01 00 00 80. Behind ff, with no upper bound, ff 80 would do.
  const std::vector<std::pair<QByteArray, QByteArray>> pairs = {
      {{}, {}}, {{}, s1}, {s1, {}}, {s1, s2}, {s2, s3},
      {QByteArray("\x01", 1), QByteArray("\x02", 1)},
      {QByteArray("\x01\xff\xff", 3), QByteArray("\x02", 1)},
      {QByteArray("\x01", 1), QByteArray("\x01\x00\x01", 3)},
      {QByteArray("\xff", 1), {}},
  };
  for (const auto& [a, b] : pairs) check(a, b);
  // Inserting again and again into the same gap, at the front and in the
  // middle, keeps every position in order.
  std::vector<QByteArray> list = {s1, s2};
  // A fixed seed, so a failure comes back on the next run.
  std::mt19937 rng(7);
  for (int i = 0; i < 300; ++i) {
    // One more place than there are entries: 0 is before the first and size() is behind the last,
    // and both use an empty bound.
    const size_t at = rng() % (list.size() + 1);
    const QByteArray before = at == 0 ? QByteArray() : list[at - 1];
    const QByteArray after = at == list.size() ? QByteArray() : list[at];
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), check(before, after));
  }
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
  // is_sorted accepts equal neighbours, so duplicates are looked for separately.
  EXPECT_EQ(std::adjacent_find(list.begin(), list.end()), list.end());
}

// Three machines whose ids sort A < B < C.
TSyncDeviceId Device(char name) {
  TSyncDeviceId id;
  id.Bytes.fill(static_cast<uint8_t>(name));
  return id;
}

// The device here is the one that made the clip. It stays part of the key when another machine
// changes the clip.
TSyncClipKey Key(char device, uint64_t n) { return {Device(device), n}; }

// By is the machine whose log holds the event, which need not be the device in the clip's key. The
// scenario with forged adds depends on keeping the two apart.
struct TWritten {
  char By;
  TSyncEvent Event;
};

// The payload hash is 32 times the byte n, so clips with different small numbers have different
// payloads. The counter is 0, so two adds with the same wall time are ordered by device.
TSyncEvent Add(char device, uint64_t n, uint64_t wall, const char* text, std::array<int32_t, 3> keys = {}) {
  TSyncEvent e;
  e.Kind = TSyncEventKind::Add;
  e.Stamp = {wall, 0};
  e.Clip = Key(device, n);
  e.Text = QString::fromUtf8(text);
  e.Payloads = {{QByteArray(32, static_cast<char>(n)), 10}};
  e.ShortCuts = keys;
  e.ShortCutMask = 7;
  return e;
}
TSyncEvent Other(TSyncEventKind kind, TSyncClipKey clip, uint64_t wall, uint32_t counter = 0) {
  TSyncEvent e;
  e.Kind = kind;
  e.Stamp = {wall, counter};
  e.Clip = clip;
  return e;
}
TSyncEvent Delete(TSyncClipKey clip, uint64_t wall) { return Other(TSyncEventKind::Delete, clip, wall); }
// The position comes from the move's own stamp, so the clip sorts behind those whose positions
// come from earlier stamps.
TSyncEvent MoveToEnd(TSyncClipKey clip, uint64_t wall, uint32_t counter = 0) {
  TSyncEvent e = Other(TSyncEventKind::Move, clip, wall, counter);
  e.Position = SyncPositionOfStamp(e.Stamp);
  return e;
}
TSyncEvent MoveTo(TSyncClipKey clip, uint64_t wall, QByteArray position) {
  TSyncEvent e = Other(TSyncEventKind::Move, clip, wall);
  e.Position = std::move(position);
  return e;
}
// Slots outside the mask are left at 0 by the callers; the model must ignore them and not clear
// those slots.
TSyncEvent Keys(TSyncClipKey clip, uint64_t wall, uint8_t mask, std::array<int32_t, 3> keys) {
  TSyncEvent e = Other(TSyncEventKind::ShortCuts, clip, wall);
  e.ShortCutMask = mask;
  e.ShortCuts = keys;
  return e;
}
TSyncEvent Recapture(TSyncClipKey clip, uint64_t wall, const char* text) {
  TSyncEvent e = Other(TSyncEventKind::Content, clip, wall);
  e.Text = QString::fromUtf8(text);
  e.Payloads = {{QByteArray(32, 'r'), 99}};
  return e;
}

// The list as text: "text[copy,cut,paste]@payload device" per clip.
QString Show(const TSyncModel& model) {
  QStringList out;
  for (const TSyncClip* c : model.Clips()) {
    QString s = c->Text;
    // Shortcuts are printed if at least one is set, so most expected lists stay short.
    if (c->ShortCuts != std::array<int32_t, 3>{})
      s += QStringLiteral("[%1,%2,%3]").arg(c->ShortCuts[0]).arg(c->ShortCuts[1]).arg(c->ShortCuts[2]);
    // After a recapture the bytes lie in the folder of the machine that did it, which the reader
    // has to know to find them.
    if (c->PayloadDevice != c->Key.Device) s += QStringLiteral("@") + QChar(c->PayloadDevice.Bytes[0]);
    out << s;
  }
  return out.join(QLatin1Char(' '));
}

// The stamps are those of a1 and a2 in the scenario that uses it, so the moved clip lands between
// them. It has to be defined before kScenarios, which copies it while being initialized.
const QByteArray kMiddleOfAandB = SyncPositionBetween(SyncPositionOfStamp({100, 0}), SyncPositionOfStamp({101, 0}));

// List is what Show must return for every delivery order of the logs, not just for the order
// written here.
struct TScenario {
  const char* Name;
  std::vector<TWritten> Logs;  // each machine's events in its own log order
  const char* List;
};

// The later stamp wins, and on equal stamps the higher device: with two moves at 200, B's beats
// A's and a1 goes to the front. Shortcut slots are decided one by one, so changes at 110 and 109
// to different slots both stay. A delete wins whatever its stamp, even one at 50 against an add at
// 100. An Add counts just when it comes from the log of the device named in its key.
const std::vector<TScenario> kScenarios = {
    {"adds in stamp order", {{'A', Add('A', 1, 100, "a1")}, {'B', Add('B', 1, 101, "b1")}, {'A', Add('A', 2, 102, "a2")}},
     "a1 b1 a2"},
    {"copies at the same moment: device order",
     {{'B', Add('B', 1, 100, "b1")}, {'A', Add('A', 1, 100, "a1")}, {'C', Add('C', 1, 100, "c1")}}, "a1 b1 c1"},
    {"delete anywhere removes it everywhere",
     {{'A', Add('A', 1, 100, "a1")}, {'A', Add('A', 2, 101, "a2")}, {'B', Delete(Key('A', 1), 105)}}, "a2"},
    {"a delete beats a later move and shortcut change",
     {{'A', Add('A', 1, 100, "a1")},
      {'A', Add('A', 2, 101, "a2")},
      {'B', Delete(Key('A', 1), 105)},
      {'A', MoveToEnd(Key('A', 1), 110)},
      {'C', Keys(Key('A', 1), 111, 1, {16449, 0, 0})}},
     "a2"},
    {"a delete of a clip not seen yet waits for it", {{'B', Delete(Key('A', 9), 50)}, {'A', Add('A', 9, 100, "a9")}}, ""},
    {"move to the end", {{'A', Add('A', 1, 100, "a1")}, {'B', Add('B', 1, 101, "b1")}, {'B', MoveToEnd(Key('A', 1), 102)}},
     "b1 a1"},
    {"concurrent moves of one clip: the later wins",
     {{'A', Add('A', 1, 100, "a1")},
      {'A', Add('A', 2, 101, "a2")},
      {'B', Add('B', 1, 102, "b1")},
      {'A', MoveToEnd(Key('A', 2), 104)},
      {'B', MoveTo(Key('A', 2), 103, SyncPositionBetween({}, SyncPositionOfStamp({100, 0})))}},
     "a1 b1 a2"},
    {"concurrent moves at the same stamp: the higher device wins",
     {{'A', Add('A', 1, 100, "a1")},
      {'A', Add('A', 2, 101, "a2")},
      {'A', MoveTo(Key('A', 1), 200, SyncPositionOfStamp({300, 0}))},
      {'B', MoveTo(Key('A', 1), 200, SyncPositionBetween({}, SyncPositionOfStamp({100, 0})))}},
     "a1 a2"},
    {"move between two clips", {{'A', Add('A', 1, 100, "a1")}, {'A', Add('A', 2, 101, "a2")}, {'B', Add('B', 1, 102, "b1")},
                                {'B', MoveTo(Key('B', 1), 103, kMiddleOfAandB)}},
     "a1 b1 a2"},
    {"shortcuts on different slots both stay",
     {{'A', Add('A', 1, 100, "a1")}, {'A', Keys(Key('A', 1), 110, 1, {16449, 0, 0})}, {'B', Keys(Key('A', 1), 109, 4, {0, 0, 16450})}},
     "a1[16449,0,16450]"},
    {"one slot changed on two machines: the later wins",
     {{'A', Add('A', 1, 100, "a1", {0, 0, 117})}, {'A', Keys(Key('A', 1), 110, 4, {0, 0, 118})}, {'C', Keys(Key('A', 1), 111, 4, {0, 0, 119})}},
     "a1[0,0,119]"},
    {"a shortcut change seen before its add",
     {{'B', Keys(Key('A', 1), 150, 2, {0, 16472, 0})}, {'A', Add('A', 1, 100, "a1", {16449, 16470, 0})}}, "a1[16449,16472,0]"},
    {"a recapture on another machine: its bytes in that machine's folder",
     {{'A', Add('A', 1, 100, "a1")}, {'B', Recapture(Key('A', 1), 120, "again")}}, "again@B"},
    {"an older recapture loses to a newer one",
     {{'A', Add('A', 1, 100, "a1")}, {'B', Recapture(Key('A', 1), 120, "b")}, {'C', Recapture(Key('A', 1), 130, "c")}}, "c@C"},
    {"nobody adds another machine's clip",
     {{'A', Add('A', 1, 100, "a1")}, {'B', Add('A', 2, 101, "forged")}, {'B', Add('A', 1, 300, "taken over")}}, "a1"},
    {"three machines: add, move, delete, shortcuts",
     {{'A', Add('A', 1, 100, "a1")},
      {'B', Add('B', 1, 100, "b1")},
      {'C', Add('C', 1, 100, "c1")},
      {'C', MoveToEnd(Key('A', 1), 101)},
      {'A', Delete(Key('B', 1), 101)},
      {'B', Keys(Key('C', 1), 102, 7, {1, 2, 3})},
      {'A', Add('A', 2, 102, "a2")}},
     "c1[1,2,3] a1 a2"},
};

// Every way of reading the machines' logs: each log in its own order, the
// logs interleaved in many ways, and each event read twice (a log read again).
std::vector<std::vector<TWritten>> Deliveries(const std::vector<TWritten>& logs) {
  // The map keeps the devices sorted. next_permutation needs that start to go through all the
  // orders: with three devices there are 6.
  std::map<char, std::vector<TWritten>> byDevice;
  for (const TWritten& w : logs) byDevice[w.By].push_back(w);
  std::vector<std::vector<TWritten>> out;
  std::vector<char> devices;
  for (const auto& [d, _] : byDevice) devices.push_back(d);
  do {  // whole logs one after another, in every order of the devices
    std::vector<TWritten> order;
    for (char d : devices) order.insert(order.end(), byDevice[d].begin(), byDevice[d].end());
    out.push_back(order);
  } while (std::next_permutation(devices.begin(), devices.end()));
  for (unsigned seed = 0; seed < 40; ++seed) {
    std::mt19937 rng(seed);
    std::map<char, size_t> next;
    std::vector<TWritten> order;
    // As long as events are missing from the result, some log still has one to give, so ready is
    // not empty when it is indexed.
    while (order.size() < logs.size()) {
      std::vector<char> ready;
      for (const auto& [d, events] : byDevice)
        if (next[d] < events.size()) ready.push_back(d);
      const char d = ready[rng() % ready.size()];
      // Takes the next unread event of the chosen log, so the logs mix but each keeps its own
      // order.
      order.push_back(byDevice[d][next[d]++]);
    }
    if (seed % 4 == 0) {  // a log read again from its start
      // A copy is needed because a vector must not be given its own range to insert; growing it
      // would invalidate the iterators.
      const std::vector<TWritten> again = order;
      order.insert(order.end(), again.begin(), again.end());
    }
    out.push_back(order);
  }
  return out;
}

TEST(SyncModel, EveryMachineShowsTheSameList) {
  for (const TScenario& s : kScenarios) {
    for (const std::vector<TWritten>& order : Deliveries(s.Logs)) {
      // Each order starts from an empty model, as on a machine that has read nothing yet.
      TSyncModel model;
      for (const TWritten& w : order) model.Apply(Device(w.By), w.Event);
      ASSERT_EQ(Show(model).toStdString(), s.List) << s.Name;
    }
  }
}

TEST(SyncModel, ApplySaysWhenTheListChanged) {
  TSyncModel model;
  const TSyncDeviceId a = Device('A'), b = Device('B');
  EXPECT_TRUE(model.Apply(a, Add('A', 1, 100, "a1")));
  EXPECT_FALSE(model.Apply(a, Add('A', 1, 100, "a1")));  // read again
  // The add set all three slots at 100, so a change stamped 90 loses, even though it arrives
  // later.
  EXPECT_FALSE(model.Apply(b, Keys(Key('A', 1), 90, 1, {5, 0, 0})));  // older than the add
  EXPECT_TRUE(model.Apply(b, Keys(Key('A', 1), 110, 1, {5, 0, 0})));
  EXPECT_FALSE(model.Apply(b, Keys(Key('A', 1), 110, 1, {5, 0, 0})));  // read again
  EXPECT_TRUE(model.Apply(b, Delete(Key('A', 1), 120)));
  // A deleted clip stays deleted: the later move is taken without changing the list.
  EXPECT_FALSE(model.Apply(a, MoveToEnd(Key('A', 1), 130)));
  EXPECT_TRUE(model.IsDeleted(Key('A', 1)));
  EXPECT_EQ(model.Find(Key('A', 1)), nullptr);

  TSyncEvent name;
  name.Kind = TSyncEventKind::Name;
  name.Stamp = {5, 0};
  name.Name = QStringLiteral("laptop");
  EXPECT_TRUE(model.Apply(b, name));
  // Names follow the same rule as the rest: the stamp decides and not the order of arrival, so the
  // name from 5 stays.
  name.Stamp = {4, 0};
  name.Name = QStringLiteral("older");
  EXPECT_FALSE(model.Apply(b, name));
  EXPECT_EQ(model.DeviceName(b), QStringLiteral("laptop"));
  EXPECT_EQ(model.DeviceName(a), QString());
}

}  // namespace
