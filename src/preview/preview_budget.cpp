/*
 * Keeps one process-wide byte budget for previews: beginning a refresh sets the limit, each charge
 * adds to the use, and the first refusal latches until the next beginning or reset.
 */
#include "preview/preview_budget.h"

#include <algorithm>

#include "platform/free_space.h"
#include "platform/work_folder.h"

namespace glemu {
namespace {

struct Budget {
  std::uint64_t limit = kPreviewBudgetCap;
  std::uint64_t used = 0;
  bool spent = false;
  bool reported = false;
};
Budget budget;
// Kept outside Budget so that starting a refresh does not clear it.
std::optional<std::uint64_t> test_budget;

}  // namespace

void BeginPreviewBudget() {
  budget = Budget{};
  if (test_budget) {
    budget.limit = *test_budget;
    return;
  }
  // Half of what is free, so that a refresh leaves room for everything else on the file system.
  if (const auto free = FreeBytesOnFileSystem(WorkFolderDescriptor())) {
    budget.limit = std::min(kPreviewBudgetCap, *free / 2);
  }
}

std::uint64_t PreviewBudget() { return budget.limit; }

bool ChargePreview(std::uint64_t bytes) {
  // Testing bytes against the limit first keeps the subtraction from wrapping. With limit 100 and
  // 60 used, 40 fits and 41 does not.
  if (budget.spent || bytes > budget.limit || budget.used > budget.limit - bytes) {
    budget.spent = true;
    return false;
  }
  budget.used += bytes;
  return true;
}

bool PreviewBudgetSpent() { return budget.spent; }

bool TakePreviewBudgetReport() {
  if (!budget.spent || budget.reported) {
    return false;
  }
  budget.reported = true;
  return true;
}

void SetPreviewBudgetForTesting(std::optional<std::uint64_t> bytes) { test_budget = bytes; }

void ResetPreviewBudget() {
  budget = Budget{};
  test_budget.reset();
}

}  // namespace glemu
