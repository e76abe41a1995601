#pragma once
// A progress seam that records what the core shows: the dialog's caption and range, every
// position and the close, and how deep the wait cursor is nested.

#include <string>
#include <vector>

#include "Progress.h"

namespace orvel::testing {

class RecordingProgress final : public ProgressSeam {
public:
    void Open(const std::string& caption, int rangeMax) override {
        events.push_back("open " + caption + " " + std::to_string(rangeMax));
    }
    void SetPosition(int position) override { positions.push_back(position); }
    void Close() override { events.push_back("close"); }
    void BeginWaitCursor() override { ++waitDepth; }
    void EndWaitCursor() override { --waitDepth; }

    std::vector<std::string> events;
    std::vector<int> positions;
    int waitDepth = 0;
};

}  // namespace orvel::testing
