#include "app/page_patch.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <string>

#include "page/safe_form.h"

static void InitPatchScriptResource() { Q_INIT_RESOURCE(page_patch); }

namespace glemu {
namespace {

// text as a JavaScript string literal, written straight into the buffer: a page of 10,000
// entries is 2.5 million characters, quoted at every step.
void AppendQuoted(QString& out, QStringView text) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  const qsizetype start = out.size();
  out.resize(start + 2 + 6 * text.size());  // the most each character can take
  char16_t* to = reinterpret_cast<char16_t*>(out.data()) + start;
  *to++ = u'"';
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u'"' || u == u'\\') {
      *to++ = u'\\';
      *to++ = u;
    } else if (u < 0x20 || u == 0x2028 || u == 0x2029) {
      *to++ = u'\\';
      *to++ = u'u';
      for (int shift = 12; shift >= 0; shift -= 4) {
        *to++ = kHex[(u >> shift) & 0xF];
      }
    } else {
      *to++ = u;
    }
  }
  *to++ = u'"';
  out.truncate(to - reinterpret_cast<const char16_t*>(out.constData()));
}

// A call of one of window.glemuPage's functions; its arguments follow, each after ", ".
QString Call(QLatin1StringView function) {
  QString call = QStringLiteral("glemuPage.");
  call.append(function);
  call.append(u'(');
  return call;
}

QString Called(QString call) {
  if (call.endsWith(QStringLiteral(", "))) {
    call.chop(2);
  }
  call.append(u')');
  return call;
}

QString Call(QLatin1StringView function, QStringView text, int mark = 0) {
  QString call = Call(function);
  AppendQuoted(call, text);
  if (mark != 0) {
    call.append(QStringLiteral(", ")).append(QString::number(mark));
  }
  return Called(std::move(call));
}

// text in slices of about slice_chars characters, the first given to first_mode and the rest to
// text, appended to parts.
void AppendSlices(std::vector<QString>& parts, const QString& text, qsizetype slice_chars,
                  QLatin1StringView first_mode, int mark) {
  const qsizetype size = text.size();
  qsizetype at = 0;
  bool first = true;
  do {
    // Cut after a line end: no slice ends inside a CR LF pair or a surrogate pair.
    qsizetype end = std::min(at + std::max<qsizetype>(slice_chars, 1), size);
    if (end < size) {
      const qsizetype line_end = text.indexOf(u'\n', end - 1);
      end = line_end < 0 ? size : line_end + 1;
    }
    const QStringView slice = QStringView(text).sliced(at, end - at);
    parts.push_back(Call(first ? first_mode : QLatin1StringView("text"), slice, mark));
    first = false;
    at = end;
  } while (at < size);
}

// The page's text, or a null string when it is not valid UTF-8.
QString Decode(std::string_view bytes) {
  QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return decode.hasError() ? QString() : text;
}

}  // namespace

PatchAnswer AnswerOf(const QVariant& answer) {
  bool number = false;
  const int code = answer.toInt(&number);
  for (const auto& [value, name] : kPatchAnswerNames) {
    if (number && static_cast<int>(value) == code) {
      return value;
    }
  }
  return PatchAnswer::kDeclined;
}

QWebEngineScript PatchScript() {
  InitPatchScriptResource();
  QFile file(QStringLiteral(":/scripts/page_patch.js"));
  QWebEngineScript script;
  script.setName(QStringLiteral("glemu-page-patch"));
  // Before the page's own nodes, so that a step can come while its text is still parsed.
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::ApplicationWorld);
  script.setRunsOnSubFrames(false);
  if (file.open(QIODevice::ReadOnly)) {
    script.setSourceCode(QString::fromUtf8(file.readAll()));
  }
  return script;
}

FirstPatch MakeFirstPatch(const PageModel& page, std::size_t first_cells) {
  if (first_cells >= page.CellCount()) {
    const QString text = Decode(RenderPage(page));
    if (text.isNull()) {
      return {};
    }
    return {Call(QLatin1StringView("whole"), text), false};
  }
  const QString head = Decode(RenderFirstCells(page, first_cells));
  if (head.isNull()) {
    return {};
  }
  return {Call(QLatin1StringView("first"), head), true};
}

std::vector<QString> MakeWholeParts(const PageModel& page, qsizetype slice_chars, int mark) {
  const QString text = Decode(RenderPage(page));
  std::vector<QString> parts;
  if (!text.isNull()) {
    AppendSlices(parts, text, slice_chars, QLatin1StringView("begin"), mark);
  }
  return parts;
}

std::vector<QString> MakeCellParts(const PageModel& basis, const PageModel& page,
                                   qsizetype slice_chars, int mark, int basis_mark) {
  std::vector<QString> parts;
  const PageChange change = ChangeBetween(basis, page);
  if (change == PageChange::kOther) {
    return parts;
  }
  // The width and height of each cell's image, in order; null for an image of no size.
  QString call = Call(change == PageChange::kSizesOnly ? QLatin1StringView("rows")
                                                       : QLatin1StringView("cells"));
  call.reserve(call.size() + static_cast<qsizetype>(page.CellCount()) * 10 + 32);
  call.append(u'[');
  bool first = true;
  for (const PageSection& section : page.sections) {
    for (const PageCell& cell : section.cells) {
      call.append(first ? QStringLiteral("") : QStringLiteral(","));
      first = false;
      if (cell.size) {
        call.append(QString::number(cell.size->width))
            .append(u',')
            .append(QString::number(cell.size->height));
      } else {
        call.append(QStringLiteral("null,null"));
      }
    }
  }
  call.append(QStringLiteral("], %1, %2").arg(mark).arg(basis_mark));
  parts.push_back(Called(std::move(call)));
  if (change == PageChange::kSizesOnly) {
    // The rows shown are the page's but for the sizes: they are moved, and no text comes.
    return parts;
  }
  const QString skeleton = Decode(RenderSkeleton(page));
  if (skeleton.isNull()) {
    return {};
  }
  AppendSlices(parts, skeleton, slice_chars, QLatin1StringView("text"), mark);
  return parts;
}

QString ContinueWholePage(int cells) { return QStringLiteral("glemuPage.go(%1)").arg(cells); }

QString WarmUp() { return QStringLiteral("glemuPage.warm()"); }

QString MarkLoaded(int mark) { return QStringLiteral("glemuPage.mark(%1)").arg(mark); }

QString RevealLink(std::string_view path) {
  // The link's href as the document holds it: the page's text with its markup escapes read.
  std::string href;
  AppendSafeUrl(href, path);
  QString value = QString::fromUtf8(href);
  value.replace(QLatin1StringView("&lt;"), QLatin1StringView("<"))
      .replace(QLatin1StringView("&gt;"), QLatin1StringView(">"))
      .replace(QLatin1StringView("&quot;"), QLatin1StringView("\""))
      .replace(QLatin1StringView("&#39;"), QLatin1StringView("'"))
      .replace(QLatin1StringView("&amp;"), QLatin1StringView("&"));
  QString script = QStringLiteral(
      "((want) => { for (const a of document.links) { "
      "if (a.getAttribute('href') === want) { "
      "a.scrollIntoView({block: 'center'}); return true; } } "
      "return false; })(");
  AppendQuoted(script, value);
  script.append(u')');
  return script;
}

}  // namespace glemu
