#pragma once
// Sizes of the window's layout that the window, its controls and the settings record share.

namespace glemu {

// The folder tree's width at the first start and whenever it is shown again; a settings record
// stores it for a hidden tree too.
inline constexpr int kTreeWidth = 196;
// A splitter dragged to within this many pixels of either side snaps the tree shut or leaves the
// browser this much.
inline constexpr int kSplitterMinSize = kTreeWidth + 1;

// The window's size at the first start. A width of 732 pixels would leave the page about 530,
// less than four columns of the usual previews (up to 128 pixels, with captions that do not
// wrap) take; 800 leaves about 600.
inline constexpr int kFirstStartWidth = 800;
inline constexpr int kFirstStartHeight = 487;

}  // namespace glemu
