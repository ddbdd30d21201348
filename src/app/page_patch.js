// Applies a page that the window wrote to the document shown, keeping each image element, so
// that a step that extracts nothing fetches no picture again. Installed in the application's
// isolated world of every document (the page's own JavaScript stays off); the window calls
// the functions of window.glemuPage, one for each thing it asks, and each answers one of
// Answer. The document is then what loading the new page gives, node for node; a function
// answers declined and changes nothing when it cannot make it so, and the page is loaded.
//
// It checks that the head, the html element's other children and every image's source are the
// new page's, in order; then builds the new body in the shown document with an image element
// of the shown page in the place of each twin. An image whose attributes are the same names in
// the same order only has its values set (its source is never touched, so it is not fetched
// again); any other is the new page's own.
//
// The rows in view come first (first). A long page then comes in parts that a step can come
// between: begin and text each take a slice of its text, and go carries on, placing about
// `cells` images a part. A page in place that came in parts is marked with its `mark`.
//
// cells starts a whole page whose grid cells are those of the page marked `basis` but for
// their images' sizes: its text then comes without the cells, each a comment, and each cell of
// the page marked is moved into its place with the new size. rows starts one that differs from
// that page in nothing else: no text comes, and the rows of the page marked are moved in runs
// of siblings, with only the few nodes around them (the body, the grid's table and table body)
// copied. Nothing of a cell is parsed again or taken apart; an image given a size where it had
// none is a new element, as the text would give it (its attributes in the page's order).
//
// Taking a laid-out grid apart costs about 10 us a cell and laying one out about 90, more than
// a step may take at 10,000 cells. So a body no longer shown is hidden with its layout kept
// (`trash`) and taken apart later, a part at a time, and the whole page's body grows in the
// document a few rows a part. window.glemuPatch keeps this between the calls.
'use strict';
(() => {
  // Mirrored by PatchAnswer (app/page_patch.h); a test holds the two lists the same.
  const Answer = Object.freeze({
    declined: 0, // changed nothing: the page is to be loaded
    done: 1, // the page is in place, and nothing is left to do
    firstRows: 2, // the rows in view are in place; the whole page is to follow
    more: 3, // a part of the whole page is done, and there is more
    textWanted: 4, // the body shown is not the one whose cells were to move: send the text
    inPlace: 5, // the whole page has just come into place (what follows takes old bodies apart)
    parsing: 6, // the page's text is still being parsed: ask again later
  });

  // olds: the image elements of the page last shown whole, in order (null until a step takes
  // them from its body, the one shown), that body, and its mark while each image is still in
  // its own cell; frame: how that body is built again (frameOf); moved: the mark whose cells a
  // whole page has begun to move into rows of its own; rows: the body of the rows in
  // view, whose images are copies (firsts); trash: bodies no longer shown, hidden, and tearing
  // the one being taken apart; whole: the whole page under way; partial: olds were taken while
  // their body was still being parsed.
  const stateOf = (shown) => {
    const state = window.glemuPatch || (window.glemuPatch = { olds: null, mark: 0, body: null,
      rows: null, firsts: [], trash: [], tearing: null, whole: null, frame: null, moved: 0,
      partial: false });
    if (state.partial && shown.readyState !== 'loading') {
      // Taken while the body was being parsed, before anything was taken apart: it is whole now.
      state.olds = Array.from(state.body.getElementsByTagName('img'));
      state.partial = false;
    }
    return state;
  };

  // The helpers, over the document shown and the state kept between the calls.
  const session = () => {
    const shown = document;
    const state = stateOf(shown);
    // A hidden node with more elements than limit in it is taken apart child by child, and a
    // node of the new page with more images than share in it is placed child by child.
    const limit = 200;
    const share = 32;
    // Counts no further than that: a collection's length would make a live list for each node.
    const big = (node) => {
      let n = 0;
      for (let e = node.firstElementChild; e;) {
        if (++n > limit) {
          return true;
        }
        if (e.firstElementChild) {
          e = e.firstElementChild;
          continue;
        }
        while (e !== node && !e.nextElementSibling) {
          e = e.parentNode;
        }
        e = e === node ? null : e.nextElementSibling;
      }
      return false;
    };
    const takeOlds = () => {
      if (!state.olds) {
        if (!shown.body) {
          return null;
        }
        // Made ahead when the body is still the one loaded.
        const warm = window.glemuWarm;
        window.glemuWarm = null;
        const olds = warm && warm.body === shown.body
                         ? warm.olds
                         : Array.from(shown.body.getElementsByTagName('img'));
        const hidden = state.trash.reduce(
            (n, body) => n + body.getElementsByTagName('img').length, 0);
        if (olds.length + hidden !== shown.images.length) {
          return null;
        }
        state.olds = olds;
        state.body = shown.body;
        state.mark = shown.body.glemuWhole || 0;
        state.firsts = [];
        state.partial = shown.readyState === 'loading';
      }
      return state.olds;
    };
    const others = (doc) => Array.from(doc.documentElement.childNodes)
        .filter((node) => node !== doc.body && !state.trash.includes(node))
        .map((node) => node.nodeType + ':' + (node.outerHTML || node.nodeValue))
        .join('\u0000');
    // By name and value, not through element.attributes, whose Attr nodes cost about 100 us an
    // image to make.
    const names = (element) => element.getAttributeNames().join(' ');
    // Gives element the attribute values of want, which has the same names.
    // Sets an attribute only when its value differs.
    const setValue = (element, name, value) => {
      if (element.getAttribute(name) !== value) {
        element.setAttribute(name, value);
      }
    };
    const assign = (element, want) => {
      for (const name of want.getAttributeNames()) {
        setValue(element, name, want.getAttribute(name));
      }
    };
    // Whether fresh (the new page parsed) has a body, and the shown page's head and other nodes.
    const sameFrame = (fresh) => Boolean(fresh.body) &&
        shown.head.outerHTML === fresh.head.outerHTML && others(shown) === others(fresh);
    // Whether fresh fits the shown page, with as many images as it (whole) or no more (the rows
    // in view).
    const fits = (fresh, olds, whole) => sameFrame(fresh) &&
        (whole ? fresh.images.length === olds.length : fresh.images.length <= olds.length);
    // The comments of a page's text without its cells, each in the place of a cell, when fresh has
    // the shown page's frame and as many of them as olds.
    const cellSlots = (fresh, olds) => {
      if (!sameFrame(fresh)) {
        return null;
      }
      const slots = [];
      const walker = fresh.createTreeWalker(fresh.body, NodeFilter.SHOW_COMMENT);
      for (let slot = walker.nextNode(); slot; slot = walker.nextNode()) {
        slots.push(slot);
      }
      return slots.length === olds.length ? slots : null;
    };
    // The cell an image of the page marked stands in (td > a > img), or null.
    const cellOf = (img) => {
      const link = img.parentNode;
      const cell = link && link.parentNode;
      return link && link.nodeName === 'A' && cell && cell.nodeName === 'TD' ? cell : null;
    };
    // Checks the sources of p.news (the new page's images) against olds from p.slots.length on,
    // putting a comment (a slot) in the place of each, until deadline; false when one differs.
    // Changes nothing in the shown document.
    const check = (p, olds, deadline) => {
      while (p.slots.length < p.news.length) {
        const i = p.slots.length;
        const img = p.news[i];
        if (img.getAttribute('src') !== olds[i].getAttribute('src')) {
          return false;
        }
        const slot = img.ownerDocument.createComment('');
        img.replaceWith(slot);
        p.slots.push(slot);
        if (i % 128 === 127 && performance.now() > deadline) {
          break;
        }
      }
      return true;
    };
    // Hidden, a body keeps its layout and costs no frame anything until it is taken apart.
    const retire = (body) => {
      if (body.glemuStyle === undefined) {
        body.glemuStyle = body.getAttribute('style');
      }
      body.style.contentVisibility = 'hidden';
      state.trash.push(body);
    };
    // Puts body in the place of the one shown; the rows in view go at once, any other is retired.
    // fill runs with the rows in view out of the document, so that moving their copies out of
    // them costs no invalidation.
    const place = (body, fill = () => {}) => {
      const old = shown.body;
      const spot = shown.createComment('');
      if (old === state.rows) {
        old.replaceWith(spot);
      } else {
        old.before(spot);
        retire(old);
      }
      fill();
      spot.replaceWith(body);
    };
    const firstRows = (html) => {
      const olds = takeOlds();
      const fresh = new DOMParser().parseFromString(html, 'text/html');
      if (!olds || !fits(fresh, olds, false)) {
        return Answer.declined;
      }
      const prepared = { news: Array.from(fresh.images), slots: [] };
      if (!check(prepared, olds, Infinity)) {
        return Answer.declined;
      }
      prepared.body = shown.adoptNode(fresh.body);
      state.whole = null;
      // A copy has its picture at once; its attributes may stand in another order until the
      // whole page comes. The copies are kept from step to step.
      place(prepared.body, () => prepared.slots.forEach((slot, i) => {
        const want = prepared.news[i];
        const img = state.firsts[i] || (state.firsts[i] = olds[i].cloneNode(false));
        for (const name of img.getAttributeNames()) {
          if (!want.hasAttribute(name)) {
            img.removeAttribute(name);
          }
        }
        assign(img, want);
        slot.replaceWith(img);
      }));
      state.rows = prepared.body;
      return Answer.firstRows;
    };
    // The shown page's own image element for slot i, or the new page's when the attribute names
    // differ (to or from 100 %).
    const imageOf = (w, i) => {
      const want = w.news[i];
      let img = state.olds[i];
      if (names(img) !== names(want)) {
        img = shown.importNode(want, false);
      }
      assign(img, want);
      return img;
    };
    // Gives the image of the page marked for slot i its new size.
    const resize = (w, i) => {
      const img = state.olds[i];
      const width = w.sizes[2 * i];
      const height = w.sizes[2 * i + 1];
      if (width === '') {
        img.removeAttribute('width');
        img.removeAttribute('height');
      } else if (!img.hasAttribute('width')) {
        // The size comes first, as the page has it: a new element, as from the page's text.
        const sized = shown.createElement('img');
        sized.setAttribute('width', width);
        sized.setAttribute('height', height);
        for (const name of img.getAttributeNames()) {
          sized.setAttribute(name, img.getAttribute(name));
        }
        img.replaceWith(sized);
        state.olds[i] = sized;
      } else {
        setValue(img, 'width', width);
        setValue(img, 'height', height);
      }
    };
    // The cell of the page marked for slot i, its image given the new size.
    const cell = (w, i) => {
      resize(w, i);
      return cellOf(state.olds[i]);
    };
    // node with its slots filled, in order.
    const fillIn = (w, node) => {
      const image = w.sizes ? cell : imageOf;
      if (node === w.slots[w.next]) {
        return image(w, w.next++);
      }
      if (node.nodeType === Node.ELEMENT_NODE) {
        const found = [];
        const walker = shown.createTreeWalker(node, NodeFilter.SHOW_COMMENT);
        for (let slot = walker.nextNode(); slot; slot = walker.nextNode()) {
          if (slot === w.slots[w.next + found.length]) {
            found.push(slot);
          }
        }
        for (const slot of found) {
          slot.replaceWith(image(w, w.next++));
        }
      }
      return node;
    };
    // The steps that build w.body again in document order, each a node to append to its parent:
    // a node holding more than share images comes empty, its children after it. Only the
    // children of such nodes are touched (each node touched from script gets a wrapper); what a
    // node holds is told by the slots it contains, which are in document order.
    const plan = (w) => {
      const steps = [];
      let planned = 0;  // slots in the nodes planned so far
      const visit = (element) => {
        const kids = Array.from(element.childNodes);
        element.replaceChildren();
        for (const kid of kids) {
          steps.push([element, kid]);
          if (holdsMore(kid, w.slots, planned)) {
            visit(kid);
            continue;
          }
          // Past the slots kid holds: the next ones, at most share of them.
          const most = Math.min(w.slots.length, planned + share);
          planned = boundary(kid, w.slots, planned, most, true);
        }
      };
      visit(w.body);
      return steps;
    };
    // Whether node holds more than share of slots from planned on (those before are planned).
    const holdsMore = (node, slots, planned) => {
      const beyond = slots[planned + share];
      return Boolean(beyond) && node.contains(beyond);
    };
    // The first of nodes from low to high for which node.contains differs from holds (it equals
    // holds for those before, and differs for those after).
    const boundary = (node, nodes, low, high, holds) => {
      while (low < high) {
        const middle = (low + high) >> 1;
        if (node.contains(nodes[middle]) === holds) {
          low = middle + 1;
        } else {
          high = middle;
        }
      }
      return low;
    };
    // For a whole page that differs from the body marked only in its images' sizes: how to build
    // that body again, as steps in document order, each [parent, element] or [parent, first,
    // last, end] (parent: the step of its shell, -1 for the body). A shell, a node holding more
    // than share images, is copied without its children; the other nodes go in runs of siblings
    // from first to last, moved whole, with about share images (those before end). Only the nodes
    // at a run's ends, and each image's ancestors up to them, are touched from script. Made from
    // the body marked, while it is whole, once for each mark; null once any of its cells has
    // been moved into the cells of another page (state.moved) or a run's parent taken apart.
    const frameOf = (olds) => {
      if (state.moved === state.mark) {
        return null;
      }
      let frame = state.frame;
      if (!frame || frame.mark !== state.mark) {
        const body = state.body;
        if (!body || body.glemuWhole !== state.mark || body.glemuTorn) {
          return null;
        }
        const steps = [];
        // The child of parent that holds image i, or null.
        const childOf = (parent, i) => {
          let node = olds[i];
          while (node && node.parentNode !== parent) {
            node = node.parentNode;
          }
          return node;
        };
        // parent holds the images from `from` to `to`, and only those.
        const visit = (parent, index, from, to) => {
          let first = parent.firstChild;
          let i = from;
          while (first) {
            if (i + share >= to) {
              steps.push([index, first, parent.lastChild, to]);
              return true;
            }
            const end = childOf(parent, i + share);
            const shell = Boolean(end) && end.contains(olds[i]);
            if (!end || (end === first && !shell)) {
              return false;
            }
            if (shell) {
              // A shell, after the nodes before it.
              if (end !== first) {
                steps.push([index, first, end.previousSibling, i]);
              }
              const past = boundary(end, olds, i + share, to, true);
              steps.push([index, end]);
              if (!visit(end, steps.length - 1, i, past)) {
                return false;
              }
              first = end.nextSibling;
              i = past;
              continue;
            }
            const next = boundary(end, olds, i + 1, i + share, false);
            steps.push([index, first, end.previousSibling, next]);
            first = end;
            i = next;
          }
          return i === to;
        };
        if (!visit(body, -1, 0, olds.length)) {
          return null;
        }
        frame = state.frame = { mark: state.mark, body, steps };
      }
      for (const [, first, last] of frame.steps) {
        const parent = last && first.parentNode;
        if (last && (!parent || parent.glemuTorn || last.parentNode !== parent)) {
          return null;
        }
      }
      return frame;
    };
    // node without its children, as its page has it: a body retired gets its style back.
    const copy = (node) => {
      const bare = node.cloneNode(false);
      if (node.glemuStyle === null) {
        bare.removeAttribute('style');
      } else if (node.glemuStyle !== undefined) {
        bare.setAttribute('style', node.glemuStyle);
      }
      return bare;
    };
    // The steps that build w.body from w.frame: each [parent, shell copied] or [parent, first,
    // last, end].
    const rebuild = (w) => {
      w.body = copy(w.frame.body);
      const copies = [];
      return w.frame.steps.map((step, i) => {
        const parent = step[0] < 0 ? w.body : copies[step[0]];
        if (step.length > 2) {
          return [parent, step[1], step[2], step[3]];
        }
        copies[i] = copy(step[1]);
        return [parent, copies[i]];
      });
    };
    // Takes the hidden bodies apart until deadline; true when none is left.
    const tear = (deadline) => {
      while (state.trash.length) {
        if (performance.now() > deadline) {
          return false;
        }
        if (!state.tearing) {
          const body = state.trash[0];
          body.glemuTorn = true;
          state.tearing = [{ node: body, kids: Array.from(body.childNodes) }];
        }
        const top = state.tearing[state.tearing.length - 1];
        if (!top.kids.length) {
          top.node.remove();
          state.tearing.pop();
          if (!state.tearing.length) {
            state.tearing = null;
            state.trash.shift();
          }
          continue;
        }
        const kid = top.kids.pop();
        if (kid.parentNode !== top.node) {
          continue;  // moved to a later page
        }
        if (kid.nodeType === Node.ELEMENT_NODE && big(kid)) {
          kid.glemuTorn = true;
          state.tearing.push({ node: kid, kids: Array.from(kid.childNodes) });
        } else {
          kid.remove();
        }
      }
      return true;
    };
    // The whole page's next part; deadline bounds taking hidden bodies apart.
    const go = (deadline, cells) => {
      const w = state.whole;
      if (!w) {
        return Answer.declined;
      }
      if (w.stage === 'text') {
        w.doc.close();
        const olds = takeOlds();
        if (w.sizes) {
          const slots = olds && cellSlots(w.doc, olds);
          if (!slots) {
            state.whole = null;
            return Answer.declined;
          }
          Object.assign(w, { stage: 'plan', slots, body: shown.adoptNode(w.doc.body) });
          return Answer.more;
        }
        if (!olds || !fits(w.doc, olds, true)) {
          state.whole = null;
          return Answer.declined;
        }
        Object.assign(w, { stage: 'check', news: Array.from(w.doc.images), slots: [] });
        return Answer.more;
      }
      if (w.stage === 'check') {
        if (!check(w, state.olds, deadline)) {
          state.whole = null;
          return Answer.declined;
        }
        if (w.slots.length < w.news.length) {
          return Answer.more;
        }
        // The new body, moved into the shown document.
        w.body = shown.adoptNode(w.doc.body);
        w.stage = 'plan';
        return Answer.more;
      }
      if (w.stage === 'plan') {
        const steps = w.frame ? rebuild(w) : plan(w);
        Object.assign(w, { stage: 'grow', steps, at: 0, next: 0, placed: false });
        return Answer.more;
      }
      if (w.stage === 'grow') {
        let budget = cells;
        if (!w.placed) {
          // At least the rows shown so far, so that none goes missing for a frame.
          if (state.rows) {
            budget = Math.max(budget, state.rows.getElementsByTagName('img').length);
          }
          place(w.body);
          state.rows = null;
          w.placed = true;
          if (!w.sizes) {
            // The images go into the new page's own cells.
            state.mark = 0;
          } else if (!w.frame) {
            // The cells go into the new page's rows.
            state.moved = state.mark;
          }
        }
        const end = w.next + budget;
        while (w.at < w.steps.length && w.next < end) {
          const [parent, node, last, images] = w.steps[w.at++];
          if (!w.frame) {
            parent.append(fillIn(w, node));
            continue;
          }
          if (!last) {
            parent.append(node);
            continue;
          }
          while (w.next < images) {
            resize(w, w.next++);
          }
          const run = shown.createRange();
          run.setStartBefore(node);
          run.setEndAfter(last);
          parent.append(run.extractContents());
        }
        // Laid out now, so that the part's cost stays in the part.
        void w.body.offsetHeight;
        if (w.at < w.steps.length) {
          return Answer.more;
        }
        state.olds = null;
        state.firsts = [];
        w.stage = 'tidy';
        if (!w.mark) {
          return Answer.more;
        }
        w.body.glemuWhole = w.mark;
        return Answer.inPlace;
      }
      if (!tear(deadline)) {
        return Answer.more;
      }
      window.glemuPatch = null;
      return Answer.done;
    };
    return { shown, state, firstRows, go, tear, takeOlds, cellOf, frameOf };
  };

  // While the page's text is still being parsed, only the rows in view may come: the parser
  // goes on adding to the body it began, which they hide. Anything else waits for the end.
  const parsing = () => document.readyState === 'loading';

  // The whole page's text, a first slice: begins it in an inert document.
  const begin = (html, mark) => {
    const { shown, state, tear } = session();
    const doc = shown.implementation.createHTMLDocument('');
    doc.open();
    state.whole = { doc, stage: 'text', mark };
    doc.write(html);
    // Bodies hidden by steps that came while a whole page grew are taken apart a little with
    // each slice, so that they cannot pile up while steps keep coming. An image of the page
    // last shown whole that goes with them is still in olds.
    tear(performance.now() + 4);
    return Answer.more;
  };

  // Sizes as the page's attributes have them: two for each cell, null for an image of none.
  const sizeTexts = (sizes) => (Array.isArray(sizes)
    ? sizes.map((n) => (n === null ? '' : String(n))) : []);

  // Starts a whole page from the cells (rows: cellsOnly false) of the body marked basis.
  const fromBasis = (sizes, mark, basis, cellsOnly) => {
    const { shown, state, takeOlds, cellOf, frameOf } = session();
    const olds = takeOlds();
    const texts = sizeTexts(sizes);
    if (!olds || !olds.length || !basis || state.mark !== basis ||
        texts.length !== 2 * olds.length || (cellsOnly && !olds.every(cellOf))) {
      return Answer.textWanted;
    }
    if (!cellsOnly) {
      const frame = frameOf(olds);
      if (!frame) {
        return Answer.textWanted;
      }
      state.whole = { stage: 'plan', sizes: texts, mark, frame };
      return Answer.more;
    }
    const doc = shown.implementation.createHTMLDocument('');
    doc.open();
    state.whole = { doc, stage: 'text', sizes: texts, mark };
    return Answer.more;
  };

  window.glemuPage = Object.freeze({
    Answer,
    // The page cut after the rows in view: shown in place of the body shown.
    first: (html) => session().firstRows(html),
    // A page of no more cells than the rows in view, applied at once.
    whole: (html) => {
      if (parsing()) {
        return Answer.parsing;
      }
      const { shown, state, go } = session();
      const doc = shown.implementation.createHTMLDocument('');
      doc.open();
      state.whole = { doc, stage: 'text', mark: 0 };
      doc.write(html);
      let done;
      do {
        done = go(Infinity, Infinity);
      } while (done === Answer.more);
      return done;
    },
    begin: (html, mark) => (parsing() ? Answer.parsing : begin(html, mark)),
    // The next slice of the whole page's text.
    text: (html) => {
      if (parsing()) {
        return Answer.parsing;
      }
      const { state, tear } = session();
      if (!(state.whole && state.whole.stage === 'text')) {
        return Answer.declined;
      }
      state.whole.doc.write(html);
      tear(performance.now() + 4);
      return Answer.more;
    },
    // The whole page's next part, placing about `cells` images.
    go: (cells) => (parsing() ? Answer.parsing : session().go(performance.now() + 10, cells)),
    cells: (sizes, mark, basis) => (parsing() ? Answer.parsing
      : fromBasis(sizes, mark, basis, true)),
    rows: (sizes, mark, basis) => (parsing() ? Answer.parsing
      : fromBasis(sizes, mark, basis, false)),
    // Marks the body of a page just loaded, as a body put in place by the whole page is.
    mark: (mark) => {
      const shown = document;
      if (!window.glemuPatch && shown.body && shown.readyState === 'complete') {
        shown.body.glemuWhole = mark;
      }
      return Answer.done;
    },
    // Right after a load: the shown images' wrappers made (about 1 us each) and these functions
    // compiled ahead of the first step.
    warm: () => {
      const shown = document;
      window.glemuWarm = !window.glemuPatch && shown.body &&
          { body: shown.body, olds: Array.from(shown.body.getElementsByTagName('img')) };
      return Answer.done;
    },
  });
})();
