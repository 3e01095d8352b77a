// Save points and choice points: what the copies hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "state/state.h"

namespace orvik {
namespace {

TEST(SavePoints, CopiesTheLiveStateWithTheResumePosition) {
  std::memset(&LiveState(), 0, sizeof(StateImage));
  std::memset(&SavePointCopy(), 0, sizeof(StateImage));
  LiveState().skipFlg = 3;
  TakeSavePoint(2, 4321);
  EXPECT_EQ(LiveState().threads[2].savePos, 4321);
  EXPECT_EQ(SavePointCopy().threads[2].savePos, 4321);
  EXPECT_EQ(std::memcmp(&SavePointCopy(), &LiveState(), sizeof(StateImage)), 0);
  TakeSavePoint(5, 1);  // no such thread: nothing happens
  TakeSavePoint(-1, 1);
  EXPECT_EQ(SavePointCopy().threads[2].savePos, 4321);
}

// Every byte comes along, the flags other threads write as atomics (a
// thread's running flag, skip, auto and super skip, the script's own
// composition) with the rest; of the other threads' records only whether
// they are active and running, their files and thread 0's save position:
// the rest changes with every line those threads run, and the copy keeps
// what it held.
TEST(SavePoints, TheCopyIsTheLiveRecordBarTheOtherThreadsPositions) {
  auto* bytes = reinterpret_cast<unsigned char*>(&LiveState());
  for (std::size_t i = 0; i < sizeof(StateImage); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
  constexpr unsigned char kHeld = 0xEE;
  std::memset(&SavePointCopy(), kHeld, sizeof(StateImage));
  constexpr int kSelf = 1;
  TakeSavePoint(kSelf, 99);
  const StateImage& copy = SavePointCopy();
  const StateImage& live = LiveState();
  const auto held = [&](const void* field, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(field);
    for (std::size_t i = 0; i < size; ++i)
      if (p[i] != kHeld) return false;
    return true;
  };
  for (int t = 0; t < kScriptThreads; ++t) {
    SCOPED_TRACE(t);
    const ScriptThreadRecord& c = copy.threads[t];
    const ScriptThreadRecord& l = live.threads[t];
    EXPECT_EQ(c.active, l.active);
    EXPECT_EQ(c.running, l.running);
    EXPECT_EQ(std::memcmp(c.fileName, l.fileName, sizeof c.fileName), 0);
    if (t == kSelf) {
      EXPECT_EQ(std::memcmp(&c, &l, sizeof c), 0) << "its own record whole";
      continue;
    }
    EXPECT_TRUE(held(&c.readPos, sizeof c.readPos));
    EXPECT_TRUE(held(c.lastLabel, sizeof c.lastLabel));
    EXPECT_TRUE(held(&c.callDepth, sizeof(ScriptThreadRecord) - offsetof(ScriptThreadRecord, callDepth)));
    if (t == 0) {
      EXPECT_EQ(c.savePos, l.savePos);
    } else {
      EXPECT_TRUE(held(&c.savePos, sizeof c.savePos));
    }
  }
  const std::size_t afterThreads = offsetof(StateImage, threads) + sizeof live.threads;
  EXPECT_EQ(std::memcmp(&copy, &live, offsetof(StateImage, threads)), 0);
  EXPECT_EQ(std::memcmp(reinterpret_cast<const unsigned char*>(&copy) + afterThreads,
                        reinterpret_cast<const unsigned char*>(&live) + afterThreads, sizeof(StateImage) - afterThreads),
            0);
  EXPECT_EQ(copy.autoFlg, live.autoFlg);
  EXPECT_EQ(copy.autoIntLayer, live.autoIntLayer);
  EXPECT_EQ(copy.intLayerStop, live.intLayerStop);
}

// A restore writes the whole record, the atomics among it.
TEST(SavePoints, ReplacingTheLiveRecordWritesEveryByte) {
  auto source = std::make_unique<StateImage>();
  auto* bytes = reinterpret_cast<unsigned char*>(source.get());
  for (std::size_t i = 0; i < sizeof(StateImage); ++i) bytes[i] = static_cast<unsigned char>(i * 13 + i / 97);
  std::memset(&LiveState(), 0, sizeof(StateImage));
  ReplaceLiveRecord(*source);
  EXPECT_EQ(std::memcmp(source.get(), &LiveState(), sizeof(StateImage)), 0);
}

TEST(SavePoints, ZeroingAStateRecordReachesEveryByte) {
  auto image = std::make_unique<StateImage>();
  const std::size_t offsets[] = {0, 63, 64, sizeof(StateImage) / 2, sizeof(StateImage) - 1};
  for (std::size_t at : offsets) {
    reinterpret_cast<unsigned char*>(image.get())[at] = 0x5A;
    ZeroStateImage(*image);
    const auto* bytes = reinterpret_cast<const unsigned char*>(image.get());
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(StateImage), [](unsigned char b) { return b == 0; }))
        << "a byte left at offset " << at;
  }
  // Any length: the last bytes past whole words too, and nothing beyond.
  for (std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{9}, std::size_t{23}}) {
    std::vector<unsigned char> bytes(size + 1, 0);
    bytes[size] = 0x77;
    bytes[size - 1] = 0x5A;
    ZeroUnlessZero(bytes.data(), size);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), static_cast<long>(size)) << "size " << size;
    EXPECT_EQ(bytes[size], 0x77) << "size " << size;
  }
}

TEST(SavePoints, ChoicePointKeepsTheLiveSavePosition) {
  std::memset(&LiveState(), 0, sizeof(StateImage));
  SetChoiceCopyValid(false);
  LiveState().threads[0].savePos = 10;
  std::memset(&LiveState().movies[0], 0x5A, sizeof(MovieRecord));
  std::memset(&LiveState().movieResume[0], 0x11, sizeof(MovieRecord));
  TakeChoicePoint(0, 77);
  EXPECT_EQ(ChoiceCopy().threads[0].savePos, 77);
  EXPECT_EQ(LiveState().threads[0].savePos, 10);
  EXPECT_EQ(std::memcmp(&ChoiceCopy().movieResume[0], &LiveState().movies[0], sizeof(MovieRecord)), 0);
  EXPECT_EQ(std::memcmp(&LiveState().movieResume[0], "\x11\x11\x11\x11", 4), 0) << "the live records are untouched";
  EXPECT_TRUE(ChoiceCopyValid());
}

}  // namespace
}  // namespace orvik
