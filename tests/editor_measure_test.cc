// The editor's cost to a host, measured and printed, not checked: how long
// opening it takes, and the processor time the host's loop and Xvfb use.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "editor_fixture.h"

namespace {

// Not a check: the figures the README gives for the editor's cost, printed.
// Run with --gtest_also_run_disabled_tests.
TEST_F(EditorTest, DISABLED_MeasuresOpenTimeAndCpu) {
  HostWindow window(panelWidth(), panelHeight());
  TestFrame frame(&runLoop_, &window);
  const auto cpuSeconds = [] {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  };
  const auto xvfbCpuSeconds = [this] {
    std::ifstream stat("/proc/" + std::to_string(display_.pid()) + "/stat");
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 15 && stat >> field; ++i) {
      if (i == 14 || i == 15) ticks += std::stod(field);
    }
    return ticks / sysconf(_SC_CLK_TCK);
  };
  std::vector<double> opens;
  double first = 0;
  for (int i = 0; i < 20; ++i) {
    const auto start = std::chrono::steady_clock::now();
    vst3::IPlugView* view = openView(window, frame);
    window.sync();
    opens.push_back(std::chrono::duration<double, std::milli>(
                        std::chrono::steady_clock::now() - start)
                        .count());
    ASSERT_NE(view, nullptr);
    closeView(view);
    if (i == 0) first = opens[0];
  }
  std::sort(opens.begin(), opens.end());
  std::printf(
      "open (createView + attached, first paint): first run %.2f ms, "
      "median of 20 %.2f ms\n",
      first, opens[10]);

  // The host's own loop with no view, then with the view idle, then with
  // the meter moving, then with the wave display's dot moving as audio
  // plays at 4 Hz.
  vst3::IPlugView* view = nullptr;
  const double seconds = 10;
  for (int phase = 0; phase < 4; ++phase) {
    const bool moving = phase == 2;
    const bool turning = phase == 3;
    if (phase == 1) {
      view = openView(window, frame);
      ASSERT_NE(view, nullptr);
      runLoop_.pump(500);
    }
    const double cpu = cpuSeconds(), xvfb = xvfbCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    int frames = 0;
    while (
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count() < seconds) {
      if (moving) {
        // A new level every refresh, over the meter's whole range.
        controller_->setParamNormalized(
            5, std::pow(10.0, -3.0 * (0.5 + 0.5 * std::sin(frames * 0.3))));
      }
      if (turning) {
        // The cycle's position after each refresh's blocks: 4 cycles a
        // second.
        const double position = frames * 4.0 / 30;
        controller_->setParamNormalized(11, position - std::floor(position));
      }
      runLoop_.pump(33);
      ++frames;
    }
    const char* names[] = {"host loop alone", "editor idle",
                           "meter moving, 30 levels a second",
                           "wave display's dot moving, 30 places a second"};
    std::printf("%s: process %.3f %% of a core, Xvfb %.3f %%\n", names[phase],
                100 * (cpuSeconds() - cpu) / seconds,
                100 * (xvfbCpuSeconds() - xvfb) / seconds);
  }
  closeView(view);
}

}  // namespace
