#pragma once
// The bytes the preview files of one refresh may take in the work folder, so that a folder of
// drawings with large previews cannot fill its file system (often memory, for /tmp). Once the
// previews written pass it, every further drawing of the refresh gets the no-thumbnail picture
// (a few KiB), and the refresh reports it once.
#include <cstdint>
#include <optional>

namespace glemu {

// The budget is the smaller of this and half the free space of the work folder's file system
// when the refresh begins.
inline constexpr std::uint64_t kPreviewBudgetCap = std::uint64_t{2} << 30;  // 2 GiB

// Starts a refresh's budget: measured on the work folder's descriptor, nothing spent, nothing
// reported. Before the first call the budget is kPreviewBudgetCap.
void BeginPreviewBudget();
// The present refresh's budget in bytes.
std::uint64_t PreviewBudget();
// Counts a preview of bytes against the budget: false, counting nothing, when it would take
// the previews past it; then, and for every later call of the refresh, PreviewBudgetSpent().
bool ChargePreview(std::uint64_t bytes);
// True once a preview did not fit: further drawings are not extracted.
bool PreviewBudgetSpent();
// True the first time it is asked after the budget was spent in this refresh: the one report.
bool TakePreviewBudgetReport();

// Tests: a budget used by every following BeginPreviewBudget instead of the measured one;
// empty restores measuring.
void SetPreviewBudgetForTesting(std::optional<std::uint64_t> bytes);
// The state before the first BeginPreviewBudget, measuring restored.
void ResetPreviewBudget();

}  // namespace glemu
