#include "app/page_patch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

namespace glemu {
namespace {

// Checks that the head, the html element's other children and every image's source are the
// new page's, in order; then builds the new body in the shown document with each shown image
// element in the place of its twin. An image whose attributes are the same names in the same
// order only has its values set (its source is never touched, so it is not fetched again);
// any other is the new page's own.
//
// A layout of the whole grid costs about 40 us a cell: so the rows in view come first, from
// the page cut after the cells they hold, and the whole page follows once the steps have
// paused (a held spin button steps every 100 ms): the script answers 2 and leaves
// glemuPatch.finish() for the application to call. Until then the document is the new page's
// first cells, as while a page loads; a step coming meanwhile starts from the image elements
// of the page before. Should the whole page not fit after all, finish() answers false.
constexpr char kScript[] = R"JS(
(function (html) {
  'use strict';
  const shown = document;
  const state = window.glemuPatch || (window.glemuPatch = { finish: null, olds: null });
  state.finish = null;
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
    return body;
  };
  // The cells of the rows in view: the columns of the first row, times the rows that fit.
  const cellEnd = '</td>\r\n';
  const rowBreak = html.indexOf('</tr>\n\r<tr>');
  let columns = 0;
  for (let at = html.indexOf(cellEnd); at >= 0 && (rowBreak < 0 || at < rowBreak);
       at = html.indexOf(cellEnd, at + 1)) {
    ++columns;
  }
  const cells = Math.min(3000, Math.max(1, columns) * (Math.ceil(innerHeight / 12) + 1));
  let cut = 0;
  for (let n = 0; n < cells && cut >= 0; ++n) {
    cut = html.indexOf(cellEnd, cut);
    cut = cut < 0 ? -1 : cut + cellEnd.length;
  }
  const whole = cut < 0 || olds.length <= cells;
  const first = build(whole ? html : html.slice(0, cut), whole);
  if (!first) {
    state.olds = null;
    return false;
  }
  shown.body.replaceWith(first);
  if (whole) {
    state.olds = null;
    return true;
  }
  state.olds = olds;
  state.finish = () => {
    state.finish = null;
    state.olds = null;
    const body = build(html, true);
    if (!body) {
      return false;
    }
    shown.body.replaceWith(body);
    return true;
  };
  return 2;
})
)JS";

}  // namespace

QString PagePatchFinishScript() {
  return QStringLiteral(
      "window.glemuPatch && window.glemuPatch.finish ? "
      "window.glemuPatch.finish() : null");
}

QString PagePatchScript(std::string_view page) {
  QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decode(QByteArrayView(page.data(), static_cast<qsizetype>(page.size())));
  if (decode.hasError()) {
    return {};
  }
  // A JSON array holding the one string is a valid JavaScript argument list.
  const QByteArray argument = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  QString call = QString::fromUtf8(argument);
  call[0] = u'(';
  call[call.size() - 1] = u')';
  return QString::fromLatin1(kScript).trimmed() + call;
}

}  // namespace glemu
