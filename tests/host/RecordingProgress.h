// The test host's progress callback: records every report as
// progress(phase, total, index, label) and can act inside the call, as an
// editor's progress bar might.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "CallLog.h"
#include "TOVscatter.h"

namespace testhost {

class RecordingProgress : public TOVscatter::RuleSet::ProgressCallback, public Recorder {
public:
    explicit RecordingProgress(CallLog* shared = nullptr, std::string name = std::string())
        : Recorder(shared, std::move(name)) {}

    // Run after each report is recorded.
    std::function<void(int32_t phase, int32_t total, int32_t index)> onReport;

    void progress(int32_t phase, int32_t total, int32_t index, const TOVapi::TString& label) override;
};

}  // namespace testhost
