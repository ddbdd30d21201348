#include "app/page_patch.h"

#include <QStringDecoder>
#include <utility>

namespace glemu {
namespace {

// Checks that the head, the html element's other children and every image's source are the
// new page's, in order; then builds the new body in the shown document with an image element
// of the shown page in the place of each twin. An image whose attributes are the same names in
// the same order only has its values set (its source is never touched, so it is not fetched
// again); any other is the new page's own.
//
// Taking a laid-out grid apart costs about 10 us a cell, more than a step may take at 10,000
// cells, so a first part leaves the body of the page last shown whole in the document, hidden
// with its layout kept (`stale`), and gives the new rows above it copies of its image
// elements. The whole page then sets its values on the stale body when only values differ, or
// takes the shown page's own elements and drops the stale body. window.glemuPatch keeps this
// between the calls.
constexpr char kScript[] = R"JS(
(function (html, whole) {
  'use strict';
  const shown = document;
  const state = window.glemuPatch ||
      (window.glemuPatch = { olds: null, stale: null, staleStyle: null, firsts: [] });
  // The image elements of the page last shown whole, in order.
  let olds = state.olds;
  if (!olds) {
    if (!shown.body) {
      return false;
    }
    olds = shown.body.getElementsByTagName('img');
    if (olds.length !== shown.images.length) {
      return false;
    }
  }
  const others = (doc) => Array.from(doc.documentElement.childNodes)
      .filter((node) => node !== doc.body && node !== state.stale)
      .map((node) => node.nodeType + ':' + (node.outerHTML || node.nodeValue))
      .join('\u0000');
  // By name and value, not through element.attributes, whose Attr nodes cost about 100 us an
  // image to make.
  const names = (element) => element.getAttributeNames().join(' ');
  // Gives element the attribute values of want, which has the same names.
  const assign = (element, want) => {
    for (const name of want.getAttributeNames()) {
      const value = want.getAttribute(name);
      if (element.getAttribute(name) !== value) {
        element.setAttribute(name, value);
      }
    }
  };
  // The new body for fresh (the new page parsed, with the shown page's head and other nodes), in
  // the shown document, with a comment in the place of each image; null when its images do not
  // fit the shown page. Changes nothing in the shown document.
  const prepare = (fresh) => {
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
    return slots.length === news.length ? { body, slots, news } : null;
  };
  // Puts an element of the shown page in the place of each image: its own element for the
  // whole page (or the new page's when the attribute names differ), a copy of it for the
  // first rows, kept in state.firsts from step to step. A copy has its picture at once; its
  // attributes may stand in another order until the whole page comes.
  const fill = (prepared) => {
    prepared.slots.forEach((slot, i) => {
      const want = prepared.news[i];
      let img;
      if (whole) {
        img = olds[i];
        if (names(img) !== names(want)) {
          img = shown.importNode(want, false);
        }
      } else {
        img = state.firsts[i] || (state.firsts[i] = olds[i].cloneNode(false));
        for (const name of img.getAttributeNames()) {
          if (!want.hasAttribute(name)) {
            img.removeAttribute(name);
          }
        }
      }
      assign(img, want);
      slot.replaceWith(img);
    });
    return prepared.body;
  };
  // The pairs of elements whose attribute values differ, when body (of the shown document) and
  // freshBody (the new page's) are the same nodes in the same order, with the same attribute names
  // in the same order (but for images, whose pairs go to replaced) and the same texts; null
  // otherwise.
  const sameShape = (body, freshBody, replaced) => {
    const changed = [];
    let a = body;
    let b = freshBody;
    for (;;) {
      if (a.nodeType !== b.nodeType || a.nodeName !== b.nodeName) {
        return null;
      }
      if (a.nodeType === Node.ELEMENT_NODE) {
        // The style a hidden stale body was given is not the page's.
        const an = a === state.stale && state.staleStyle === null
                       ? a.getAttributeNames().filter((name) => name !== 'style')
                       : a.getAttributeNames();
        const bn = b.getAttributeNames();
        if (an.length !== bn.length || an.some((name, i) => name !== bn[i])) {
          // An image with other attributes (to or from 100 %) is the new page's own.
          if (a.nodeName !== 'IMG' || a.firstChild || b.firstChild) {
            return null;
          }
          replaced.push([a, b]);
        } else if (bn.some((name) => a.getAttribute(name) !== b.getAttribute(name))) {
          changed.push([a, b]);
        }
      } else if (a.nodeValue !== b.nodeValue) {
        return null;
      }
      // The next node in document order, in both trees at once: 1 when both have it, 0 when
      // neither does, -1 when only one does.
      const both = (x, y) => (x && y ? 1 : x || y ? -1 : 0);
      const down = both(a.firstChild, b.firstChild);
      if (down < 0) {
        return null;
      }
      if (down > 0) {
        a = a.firstChild;
        b = b.firstChild;
        continue;
      }
      for (;;) {
        if (a === body || b === freshBody) {
          return a === body && b === freshBody ? changed : null;
        }
        const next = both(a.nextSibling, b.nextSibling);
        if (next < 0) {
          return null;
        }
        if (next > 0) {
          a = a.nextSibling;
          b = b.nextSibling;
          break;
        }
        a = a.parentNode;
        b = b.parentNode;
      }
    }
  };
  // The whole page over a body last shown whole (hidden below the rows in view, or shown) that
  // differs from it only in attribute values: those are set in place, and an image whose
  // attribute names differ is replaced by the new page's. The grid keeps its elements and
  // their styles, and only what changed is styled and laid out again: at 10,000 cells about
  // two thirds of the time of building it anew.
  const inPlace = (fresh) => {
    const body = state.stale || shown.body;
    const replaced = [];
    const changed = sameShape(body, fresh.body, replaced);
    if (!changed) {
      return false;
    }
    for (const [element, want] of replaced) {
      element.replaceWith(shown.importNode(want, false));
    }
    if (state.stale && state.staleStyle === null) {
      // Set first: an attribute made by the declaration and taken away comes back empty.
      body.setAttribute('style', '');
      body.removeAttribute('style');
    }
    for (const [element, want] of changed) {
      assign(element, want);
    }
    if (state.stale) {
      shown.body.remove();  // the rows in view, above it
    }
    return true;
  };
  const fresh = new DOMParser().parseFromString(html, 'text/html');
  if (!fresh.body || shown.head.outerHTML !== fresh.head.outerHTML ||
      others(shown) !== others(fresh)) {
    return false;
  }
  if (whole && inPlace(fresh)) {
    window.glemuPatch = null;
    return true;
  }
  const prepared = prepare(fresh);
  if (!prepared) {
    return false;
  }
  // Out of the document first: elements moved between detached trees cost no invalidation.
  const mark = shown.createComment('');
  if (whole) {
    olds = Array.from(olds);  // the live list would lose elements as they move
    if (state.stale) {
      state.stale.remove();
    }
    shown.body.replaceWith(mark);
    mark.replaceWith(fill(prepared));
    window.glemuPatch = null;
    return true;
  }
  if (state.stale) {
    shown.body.replaceWith(mark);
    mark.replaceWith(fill(prepared));
  } else {
    // Hidden, the stale body keeps its layout and costs no frame anything.
    state.stale = shown.body;
    state.staleStyle = state.stale.getAttribute('style');
    state.stale.style.contentVisibility = 'hidden';
    state.olds = olds;
    state.firsts = [];
    state.stale.before(fill(prepared));
  }
  return 2;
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
