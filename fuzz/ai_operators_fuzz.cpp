// Arbitrary bytes read as an Illustrator file's operators (preview/render/ai_operators.h):
// every item the reader gives names segments, points and a stroke style that exist, within
// the reader's bounds.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "preview/render/ai_operators.h"

namespace {

void Check(bool ok) {
  if (!ok) {
    std::abort();
  }
}

std::size_t PointsOf(const glemu::ai::AiDrawing& drawing, const glemu::ai::Item& item) {
  std::size_t points = 0;
  for (std::uint32_t s = item.first_segment; s < item.segment_end; ++s) {
    const glemu::ai::Segment segment = drawing.segments[s];
    points += segment == glemu::ai::Segment::kCurve   ? 3
              : segment == glemu::ai::Segment::kClose ? 0
                                                      : 1;
  }
  return points;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const glemu::ai::AiDrawing drawing = glemu::ai::ReadAiDrawing(std::span(data, size));
  Check(drawing.read || !drawing.reason.empty());
  Check(drawing.points.size() <= glemu::ai::kMaxTotalPoints);
  std::size_t painted = 0;
  for (const glemu::ai::Item& item : drawing.items) {
    if (item.kind != glemu::ai::Item::Kind::kPaint && item.kind != glemu::ai::Item::Kind::kClip) {
      continue;
    }
    painted += item.kind == glemu::ai::Item::Kind::kPaint;
    Check(item.first_segment < item.segment_end && item.segment_end <= drawing.segments.size());
    // A path starts with a move, and its points are there.
    Check(drawing.segments[item.first_segment] == glemu::ai::Segment::kMove);
    Check(item.first_point + PointsOf(drawing, item) <= drawing.points.size());
    Check(!item.stroke || item.style < drawing.styles.size());
    for (std::size_t p = item.first_point; p < item.first_point + PointsOf(drawing, item); ++p) {
      Check(std::abs(drawing.points[p].x) <= glemu::ai::kMaxCoordinate &&
            std::abs(drawing.points[p].y) <= glemu::ai::kMaxCoordinate);
    }
  }
  Check(painted == drawing.painted || !drawing.read);
  return 0;
}
