#include "app/page_patch.h"

#include <QStringDecoder>
#include <utility>

namespace glemu {
namespace {

// Checks that the head, the html element's other children and every image's source are the
// new page's, in order; then builds the new body in the shown document with each shown image
// element in the place of its twin. An image whose attributes are the same names in the same
// order only has its values set (its source is never touched, so it is not fetched again);
// any other is the new page's own. The shown image elements of a first part wait in
// window.glemuPatch for the whole page.
constexpr char kScript[] = R"JS(
(function (html, whole) {
  'use strict';
  const shown = document;
  const state = window.glemuPatch || (window.glemuPatch = { olds: null });
  let olds = state.olds;
  if (!olds) {
    if (!shown.body || shown.body.getElementsByTagName('img').length !== shown.images.length) {
      return false;
    }
    olds = Array.from(shown.images);
  }
  const others = (doc) => Array.from(doc.documentElement.childNodes)
      .filter((node) => node !== doc.body)
      .map((node) => node.nodeType + ':' + (node.outerHTML || node.nodeValue))
      .join('\u0000');
  const names = (element) => Array.from(element.attributes, (a) => a.name).join(' ');
  // The body of source, or null; whole: source is the whole page.
  const build = (source, whole) => {
    const fresh = new DOMParser().parseFromString(source, 'text/html');
    if (!fresh.body || shown.head.outerHTML !== fresh.head.outerHTML ||
        others(shown) !== others(fresh)) {
      return null;
    }
    const news = Array.from(fresh.images);
    if ((whole ? news.length !== olds.length : news.length > olds.length) ||
        news.some((img, i) => img.getAttribute('src') !== olds[i].getAttribute('src'))) {
      return null;
    }
    for (const img of news) {
      img.replaceWith(fresh.createComment(''));
    }
    const body = shown.importNode(fresh.body, true);
    const walker = shown.createTreeWalker(body, NodeFilter.SHOW_COMMENT);
    const slots = [];
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      slots.push(node);
    }
    if (slots.length !== news.length) {
      return null;
    }
    // Out of the document first: images moved between detached trees cost no invalidation.
    const mark = shown.createComment('');
    shown.body.replaceWith(mark);
    slots.forEach((slot, i) => {
      const want = news[i];
      let img = olds[i];
      if (names(img) === names(want)) {
        for (const a of want.attributes) {
          if (img.getAttribute(a.name) !== a.value) {
            img.setAttribute(a.name, a.value);
          }
        }
      } else {
        img = shown.importNode(want, false);
        olds[i] = img;
      }
      slot.replaceWith(img);
    });
    mark.replaceWith(body);
    return body;
  };
  const first = build(html, whole);
  if (!first) {
    state.olds = null;
    return false;
  }
  state.olds = whole ? null : olds;
  return whole ? true : 2;
})
)JS";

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

// The function is kept in the isolated world's window from its first call on, so that later
// steps run code the engine has already compiled and optimised.
QString Call(QStringView text, bool whole) {
  QString call = QStringLiteral("(window.glemuApply || (window.glemuApply = ");
  call.append(QString::fromLatin1(kScript).trimmed());
  call.append(QStringLiteral("))("));
  AppendQuoted(call, text);
  call.append(whole ? QStringLiteral(", true)") : QStringLiteral(", false)"));
  return call;
}

}  // namespace

FirstPatch MakeFirstPatch(std::string_view page, int first_cells) {
  QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decode(QByteArrayView(page.data(), static_cast<qsizetype>(page.size())));
  if (decode.hasError()) {
    return {};
  }
  // The first part ends after the cell that many cells in.
  constexpr std::string_view kCellEnd = "</td>\r\n";
  std::size_t cut = 0;
  for (int n = 0; n < first_cells && cut != std::string_view::npos; ++n) {
    cut = page.find(kCellEnd, cut);
    if (cut != std::string_view::npos) {
      cut += kCellEnd.size();
    }
  }
  if (cut == std::string_view::npos || page.find(kCellEnd, cut) == std::string_view::npos) {
    return {Call(text, true), false};
  }
  // The bytes before the cut are whole characters: their text is a prefix of the page's.
  const QString head = decode(QByteArrayView(page.data(), static_cast<qsizetype>(cut)));
  return {Call(QStringView(text).first(head.size()), false), true};
}

QString MakeWholePatch(std::string_view page) {
  QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decode(QByteArrayView(page.data(), static_cast<qsizetype>(page.size())));
  return decode.hasError() ? QString() : Call(text, true);
}

PagePatch MakePagePatch(std::string_view page, int first_cells) {
  FirstPatch first = MakeFirstPatch(page, first_cells);
  if (!first.partial) {
    return {std::move(first.script), QString()};
  }
  return {std::move(first.script), MakeWholePatch(page)};
}

}  // namespace glemu
