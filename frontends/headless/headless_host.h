// The host of a headless run: no window, no sound, no sleeping.
#pragma once
#include "common/session.h"
#include "headless/video_writer.h"
#include "platform/host.h"

namespace vormix::frontend {

struct HeadlessHost final : platform::Host {
  HeadlessHost(Session& s, const Options& o) : session(s), options(o) {}
  void before_advance(platform::Machine& m, uint64_t target) override;
  void halting(platform::Machine& m) override;

  Session& session;
  const Options& options;
  VideoWriter* video = nullptr;  // --video: every display period goes into it
};

// A whole headless run; returns the exit status.
int run_headless(const Options& options);

}  // namespace vormix::frontend
