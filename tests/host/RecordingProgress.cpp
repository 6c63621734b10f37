/*
 * Logs each progress report, then calls onReport if set, which thus finds it already logged.
 */
#include "RecordingProgress.h"

namespace testhost {

void RecordingProgress::progress(int32_t phase, int32_t total, int32_t index, const TOVapi::TString& label) {
    record("progress", phase, total, index, toText(refOf(label)));
    if (onReport) onReport(phase, total, index);
}

}  // namespace testhost
