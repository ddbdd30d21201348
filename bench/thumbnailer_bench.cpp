// glemu-thumbnailer's cost, per drawing, on the samples (when present) and on 256 x 256
// previews of our own.
//   BM_Thumbnail/NAME: the whole thumbnail in process (private folder, extraction, decode,
//     area scaling to 256, PNG written beside the output and renamed); "ratio" is that time
//     over reading the same preview file, decoding it with its library alone (giflib,
//     libjpeg-turbo, libspng; BMP through our reader, the only one there is) and writing it
//     as a PNG. Target: at most 1.5.
//   BM_Process/NAME: `glemu-thumbnailer -s 256` as file managers start it, one process a
//     drawing; "ratio" is that over `gdk-pixbuf-thumbnailer -s 256` on the same preview saved
//     as a plain PNG file, run alternately in the same loop. Target: at most 0.5.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <spawn.h>
#include <spng.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "page/process_state.h"
#include "platform/files.h"
#include "platform/scratch_folder.h"
#include "platform/work_folder.h"
#include "preview/area_scale.h"
#include "preview/dispatch.h"
#include "preview/drawing_thumbnail.h"
#include "preview/picture_decode.h"
#include "preview/png_write.h"
#include "preview/preview_state.h"
#include "support/cmx_drawing.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t kSize = 256;
constexpr char kGdkThumbnailer[] = "/usr/bin/gdk-pixbuf-thumbnailer";

struct Input {
  std::string name;
  std::string drawing;
  std::string preview;    // the preview file the extractors wrote, kept for the reference
  std::string plain_png;  // the preview as a plain PNG, for gdk-pixbuf-thumbnailer
};

glemu::test::TempDir& Scratch() {
  static glemu::test::TempDir dir;
  return dir;
}

// The reference: one library call chain per format, nothing of ours but BMP.
glemu::Picture LibraryDecode(const std::vector<std::uint8_t>& bytes) {
  glemu::Picture picture;
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "GIF8", 4) == 0) {
    struct Source {
      const std::vector<std::uint8_t>* bytes;
      std::size_t at;
    } source{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(
        &source,
        [](GifFileType* g, GifByteType* out, int n) {
          auto* s = static_cast<Source*>(g->UserData);
          const std::size_t take = std::min<std::size_t>(n, s->bytes->size() - s->at);
          std::memcpy(out, s->bytes->data() + s->at, take);
          s->at += take;
          return static_cast<int>(take);
        },
        &error);
    if (gif != nullptr && DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
      const SavedImage& frame = gif->SavedImages[0];
      const ColorMapObject* map =
          frame.ImageDesc.ColorMap != nullptr ? frame.ImageDesc.ColorMap : gif->SColorMap;
      picture.width = static_cast<std::uint32_t>(frame.ImageDesc.Width);
      picture.height = static_cast<std::uint32_t>(frame.ImageDesc.Height);
      picture.pixels.resize(picture.RowBytes() * picture.height);
      for (std::size_t i = 0; i < std::size_t{picture.width} * picture.height; ++i) {
        const GifColorType c = map->Colors[frame.RasterBits[i] % map->ColorCount];
        picture.pixels[i * 3] = c.Red;
        picture.pixels[i * 3 + 1] = c.Green;
        picture.pixels[i * 3 + 2] = c.Blue;
      }
    }
    DGifCloseFile(gif, &error);
  } else if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, cs = 0;
    if (tjDecompressHeader3(tj, bytes.data(), bytes.size(), &w, &h, &sub, &cs) == 0) {
      picture.width = static_cast<std::uint32_t>(w);
      picture.height = static_cast<std::uint32_t>(h);
      picture.pixels.resize(picture.RowBytes() * picture.height);
      tjDecompress2(tj, bytes.data(), bytes.size(), picture.pixels.data(), w, 0, h, TJPF_RGB, 0);
    }
    tjDestroy(tj);
  } else if (bytes.size() >= 8 && bytes[0] == 0x89) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, bytes.data(), bytes.size());
    spng_ihdr ihdr{};
    std::size_t length = 0;
    if (spng_get_ihdr(ctx, &ihdr) == 0 &&
        spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &length) == 0) {
      picture.width = ihdr.width;
      picture.height = ihdr.height;
      picture.channels = 4;
      picture.pixels.resize(length);
      spng_decode_image(ctx, picture.pixels.data(), length, SPNG_FMT_RGBA8, 0);
    }
    spng_ctx_free(ctx);
  } else if (auto bmp = glemu::DecodeBmp(bytes)) {
    picture = std::move(*bmp);
  }
  return picture;
}

// Extracts once, to find the preview file and make the plain PNG; false without a preview.
bool Prepare(Input& input) {
  const std::string work = Scratch() / ("work-" + input.name);
  glemu::CreateFolder(work);
  glemu::ResetProcessState();
  glemu::SetWorkFolderPath(work);
  const auto picture = glemu::DrawingPreviewPicture(input.drawing);
  if (!picture) {
    return false;
  }
  const glemu::PreviewRecord* record =
      glemu::FindPreviewRecord(std::filesystem::path(input.drawing).filename().string());
  if (record != nullptr) {
    input.preview = glemu::PreviewFilePath(input.drawing, record->extension);
  }
  input.plain_png = Scratch() / (input.name + ".png");
  return !input.preview.empty() && glemu::ReplaceFile(input.plain_png, glemu::EncodePng(*picture));
}

bool Thumbnail(const std::string& drawing, const std::string& output) {
  const glemu::ScratchFolder folder({Scratch().path()});
  glemu::SetWorkFolderPath(folder.path());
  const auto picture = glemu::DrawingPreviewPicture(drawing);
  if (!picture) {
    return false;
  }
  const glemu::Picture thumb =
      glemu::ScaleDown(*picture, glemu::FitWithin(picture->width, picture->height, kSize));
  return glemu::ReplaceFile(output, glemu::EncodePng(thumb));
}

bool Reference(const std::string& preview, const std::string& output) {
  const std::vector<std::uint8_t> bytes = glemu::test::ReadByteVector(preview);
  return glemu::WriteWholeFile(output, glemu::EncodePng(LibraryDecode(bytes)));
}

void BM_Thumbnail(benchmark::State& state, const Input& input) {
  const std::string out = Scratch() / (input.name + ".thumb.png");
  const std::string ref = Scratch() / (input.name + ".ref.png");
  const std::string work = Scratch() / ("extract-" + input.name);
  glemu::CreateFolder(work);
  Clock::duration ours{};
  Clock::duration theirs{};
  Clock::duration extraction{};
  for (auto _ : state) {
    // Both write a new file, as a thumbnailer does.
    glemu::DeleteFile(out);
    glemu::DeleteFile(ref);
    const auto t0 = Clock::now();
    if (!Thumbnail(input.drawing, out)) {
      state.SkipWithError("no thumbnail");
      return;
    }
    const auto t1 = Clock::now();
    Reference(input.preview, ref);
    const auto t2 = Clock::now();
    // The extractors' own share, which the page pays too.
    glemu::SetWorkFolderPath(work);
    std::string extension;
    glemu::ExtractPreview(input.drawing, extension);
    glemu::DeleteFile(glemu::PreviewFilePath(input.drawing, extension));
    extraction += Clock::now() - t2;
    theirs += t2 - t1;
    ours += t1 - t0;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_us"] = std::chrono::duration<double, std::micro>(ours).count() / n;
  state.counters["library_us"] = std::chrono::duration<double, std::micro>(theirs).count() / n;
  state.counters["extract_us"] = std::chrono::duration<double, std::micro>(extraction).count() / n;
  state.counters["ratio"] =
      std::chrono::duration<double>(ours).count() / std::chrono::duration<double>(theirs).count();
}

Clock::duration Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  const auto t0 = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    return Clock::duration::max();
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto elapsed = Clock::now() - t0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : Clock::duration::max();
}

void BM_Process(benchmark::State& state, const Input& input) {
  if (::access(kGdkThumbnailer, X_OK) != 0) {
    state.SkipWithError("gdk-pixbuf-thumbnailer is not installed (libgdk-pixbuf2.0-bin)");
    return;
  }
  const std::string out = Scratch() / (input.name + ".process.png");
  const std::string gdk_out = Scratch() / (input.name + ".gdk.png");
  Clock::duration ours{};
  Clock::duration theirs{};
  for (auto _ : state) {
    const Clock::duration a = Run({GLEMU_THUMBNAILER_BINARY, "-s", "256", input.drawing, out});
    const Clock::duration b = Run({kGdkThumbnailer, "-s", "256", input.plain_png, gdk_out});
    if (a == Clock::duration::max() || b == Clock::duration::max()) {
      state.SkipWithError("a thumbnailer failed");
      return;
    }
    ours += a;
    theirs += b;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = std::chrono::duration<double, std::milli>(ours).count() / n;
  state.counters["gdk_ms"] = std::chrono::duration<double, std::milli>(theirs).count() / n;
  state.counters["ratio"] =
      std::chrono::duration<double>(ours).count() / std::chrono::duration<double>(theirs).count();
}

// A 256 x 256 CMX thumbnail at 24 bits: smooth colour, as a drawing's preview is.
std::string Cmx256() {
  constexpr int kSide = 256;
  constexpr std::uint32_t kBytes = kSide * kSide * 3;
  std::string s = glemu::test::CmxDrawing(kSide, kSide, 24, kBytes, 0, kBytes);
  const std::size_t pixels = s.size() - kBytes;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const std::size_t at = pixels + (static_cast<std::size_t>(y) * kSide + x) * 3;
      const bool disc = (x - 128) * (x - 128) + (y - 110) * (y - 110) < 70 * 70;
      s[at] = static_cast<char>(disc ? 40 : x);
      s[at + 1] = static_cast<char>(disc ? 30 : y);
      s[at + 2] = static_cast<char>(disc ? 200 : 255 - x / 2);
    }
  }
  return s;
}

std::vector<Input>& Inputs() {
  static std::vector<Input> inputs;
  return inputs;
}

void AddInputs() {
  const std::string own = Scratch() / "own-256.cmx";
  glemu::test::WriteBytes(own, Cmx256());
  std::vector<Input> candidates = {{"own-256x256.cmx", own, {}, {}}};
  std::error_code ignored;
  for (const char* kind : {"xar", "cmx", "ai"}) {
    const std::filesystem::path folder = std::filesystem::path(GLEMU_SAMPLES_DIR) / kind;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
      candidates.push_back({entry.path().filename().string(), entry.path().string(), {}, {}});
    }
  }
  for (Input& input : candidates) {
    for (char& c : input.name) {
      c = c == ' ' ? '_' : c;
    }
    if (Prepare(input)) {
      Inputs().push_back(input);
    }
  }
  for (const Input& input : Inputs()) {
    benchmark::RegisterBenchmark(("BM_Thumbnail/" + input.name).c_str(), BM_Thumbnail, input)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.2);
  }
  for (const Input& input : Inputs()) {
    benchmark::RegisterBenchmark(("BM_Process/" + input.name).c_str(), BM_Process, input)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5)
        // The time is the child processes': this process's CPU time would make the benchmark
        // run a thousand iterations to fill its minimum time.
        ->UseRealTime();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  AddInputs();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
