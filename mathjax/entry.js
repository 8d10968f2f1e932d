// The TeX engine of the app: MathJax turning TeX into SVG, without a browser. esbuild
// bundles this file and what it imports into one script that the app evaluates in a
// QJSEngine of its own; the script defines owlvanaMath.render(tex, display) there.
import {mathjax} from 'mathjax-full/js/mathjax.js';
import {TeX} from 'mathjax-full/js/input/tex.js';
import {SVG} from 'mathjax-full/js/output/svg.js';
import {liteAdaptor} from 'mathjax-full/js/adaptors/liteAdaptor.js';
import {RegisterHTMLHandler} from 'mathjax-full/js/handlers/html.js';
import {AllPackages} from 'mathjax-full/js/input/tex/AllPackages.js';

const adaptor = liteAdaptor();
RegisterHTMLHandler(adaptor);

// A formula that TeX cannot read fails as a whole (the app then shows its source), rather
// than coming out as a red error box or red undefined commands.
const packages = AllPackages.filter((name) => name !== 'noerrors' && name !== 'noundefined');
const tex = new TeX({
  packages,
  formatError: (jax, error) => {
    throw error;
  },
});
const svg = new SVG({fontCache: 'none'});
const document = mathjax.document('', {InputJax: tex, OutputJax: svg});

// Sizes are in ex of the font given: em 16 px, ex 8 px (the app scales the picture).
// The SVG of a formula, or the empty string when TeX cannot read it.
globalThis.owlvanaMath = {
  render(source, display) {
    try {
      const node = document.convert(source, {display: !!display, em: 16, ex: 8, containerWidth: 1280});
      return adaptor.innerHTML(node);
    } catch (error) {
      return '';
    }
  },
};
