// Arbitrary file names through a whole refresh; every link, image source and caption must keep
// its markup shut and decode back to the name it came from.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "page/fixed_window.h"
#include "page/refresh.h"
#include "platform/files.h"
#include "platform/utf8.h"
#include "preview/preview_state.h"

namespace {

// Undoes the entity and percent forms of one attribute value.
std::string Decode(const std::string& value, bool percent) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '&') {
      const auto semi = value.find(';', i);
      const std::string entity = value.substr(i, semi - i + 1);
      out.push_back(entity == "&amp;"    ? '&'
                    : entity == "&lt;"   ? '<'
                    : entity == "&gt;"   ? '>'
                    : entity == "&quot;" ? '"'
                                         : '\'');
      i = semi;
    } else if (percent && value[i] == '%') {
      out.push_back(static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(value[i]);
    }
  }
  return out;
}

bool ValidUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const glemu::Utf8Unit unit = glemu::NextUtf8Unit(text, i);
    if (!unit.valid) {
      return false;
    }
    i += unit.length;
  }
  return true;
}

void Check(bool ok, int line) {
  if (!ok) {
    std::fprintf(stderr, "page check failed at line %d\n", line);
    std::abort();
  }
}
#define CHECK(condition) Check(condition, __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string temp = glemu::fuzz::MakeFolder("glemu-fuzz-page");
  // One drawing folder for the process, emptied after each execution.
  static const std::string drawings = glemu::fuzz::MakeFolder("glemu-fuzz-names");
  ::setenv("temp", temp.c_str(), 1);

  // Names: the input split at NUL, '/' dropped, ".cmx" appended.
  std::vector<std::string> names;
  std::string name;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == 0) {
      if (!name.empty() && name.size() < 200) {
        names.push_back(name + ".cmx");
      }
      name.clear();
    } else if (data[i] != '/') {
      name.push_back(static_cast<char>(data[i]));
    }
  }
  for (const std::string& n : names) {
    glemu::WriteWholeFile(drawings + "/" + n, {});
  }

  glemu::FixedWindow window;
  window.folder = drawings;
  window.xar = false;
  window.columns = 3;
  glemu::ShellTreeView1Change(window);
  const glemu::ReadFile page(temp + "/_Glemu/index.htm");
  std::string text(page.Size(), '\0');
  page.ReadAt(0, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));

  // Every cell: href="...", src="...", caption up to "</font>"; none may hold a quote, '<' or
  // '>' of its own, and each must decode to its path.
  std::size_t at = 0;
  std::size_t cells = 0;
  while ((at = text.find("<a href=\"", at)) != std::string::npos) {
    at += 9;
    const auto href_end = text.find('"', at);
    const std::string href = text.substr(at, href_end - at);
    const auto src_at = text.find("src=\"", href_end) + 5;
    const auto src_end = text.find('"', src_at);
    const std::string src = text.substr(src_at, src_end - src_at);
    const auto caption_at = text.find("face=\"Tahoma\">", src_end) + 14;
    const auto caption_end = text.find("</font>", caption_at);
    const std::string caption = text.substr(caption_at, caption_end - caption_at);
    for (const std::string* value : {&href, &src, &caption}) {
      CHECK(value->find_first_of("<>\"") == std::string::npos);
    }
    // After the markup is undone, nothing may start a fragment or a query, stand for a '/'
    // or reach the browser as a byte it would replace.
    for (const std::string* value : {&href, &src}) {
      const std::string shown = Decode(*value, false);
      CHECK(shown.find_first_of("#?\\") == std::string::npos);
      CHECK(ValidUtf8(shown));
    }
    const std::string linked = Decode(href, true);
    CHECK(linked.starts_with(drawings + "/"));
    const std::string file = linked.substr(drawings.size() + 1);
    CHECK(Decode(src, true) == temp + "/_Glemu/" + file + ".bmp");
    // The caption is the name itself, or for a name that is not UTF-8 a valid text.
    const std::string shown = Decode(caption, false);
    CHECK(ValidUtf8(file) ? shown == file : ValidUtf8(shown));
    at = caption_end;
    ++cells;
  }
  std::error_code ignored;
  std::vector<std::filesystem::path> listed;
  for (const auto& entry : std::filesystem::directory_iterator(drawings, ignored)) {
    listed.push_back(entry.path());
  }
  CHECK(cells == listed.size());
  for (const auto& path : listed) {
    std::filesystem::remove(path, ignored);
  }
  glemu::ClearWorkFolder();
  return 0;
}
