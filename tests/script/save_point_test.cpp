// Save points and choice points: what the copies hold.
#include <gtest/gtest.h>

#include <cstring>

#include "state/state.h"

namespace orvik {
namespace {

TEST(SavePoints, CopiesTheLiveStateWithTheResumePosition) {
  std::memset(&LiveState(), 0, sizeof(StateImage));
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
// thread's running flag, skip, auto and super skip) with the rest.
TEST(SavePoints, TheCopyIsTheWholeLiveRecord) {
  auto* bytes = reinterpret_cast<unsigned char*>(&LiveState());
  for (std::size_t i = 0; i < sizeof(StateImage); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
  TakeSavePoint(1, 99);
  EXPECT_EQ(std::memcmp(&SavePointCopy(), &LiveState(), sizeof(StateImage)), 0);
  for (int t = 0; t < kScriptThreads; ++t) EXPECT_EQ(SavePointCopy().threads[t].running, LiveState().threads[t].running);
  EXPECT_EQ(SavePointCopy().autoFlg, LiveState().autoFlg);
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
