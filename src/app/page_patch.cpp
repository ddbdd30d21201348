#include "app/page_patch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

namespace glemu {
namespace {

// Parses the new page apart from the shown one; checks that the head, the html element's other
// children and every image's source are the same in order; then builds the new body in the
// shown document with each shown image element in the place of its twin. An image whose
// attributes are the same names in the same order only has its values set (its source is
// never touched, so it is not fetched again); any other is the new page's own.
constexpr char kScript[] = R"JS(
(function (html) {
  'use strict';
  const shown = document;
  const fresh = new DOMParser().parseFromString(html, 'text/html');
  if (!shown.body || !fresh.body || shown.head.outerHTML !== fresh.head.outerHTML) {
    return false;
  }
  const others = (doc) => Array.from(doc.documentElement.childNodes)
      .filter((node) => node !== doc.body)
      .map((node) => node.nodeType + ':' + (node.outerHTML || node.nodeValue))
      .join('\u0000');
  if (others(shown) !== others(fresh)) {
    return false;
  }
  const olds = Array.from(shown.images);
  const news = Array.from(fresh.images);
  if (olds.length !== news.length || news.some((img, i) =>
      img.getAttribute('src') !== olds[i].getAttribute('src') || !shown.body.contains(olds[i]))) {
    return false;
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
    return false;
  }
  const names = (element) => Array.from(element.attributes, (a) => a.name).join(' ');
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
    }
    slot.replaceWith(img);
  });
  shown.body.replaceWith(body);
  return true;
})
)JS";

}  // namespace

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
