// The app's formulas in words: MathJax reads the TeX into MathML and the speech rule engine
// says it ("x squared plus 1"), without a browser. esbuild bundles this file and what it
// imports into one script, Babel then rewrites its arrow functions for Qt 6.4's engine, and
// the app evaluates it in a QJSEngine of its own, only once a formula is wanted in words;
// the script defines owlvanaMath there (prepareSpeech, speechState, speech).
import './speech-environment.js';
import {wantSpeech} from './speech-locales.js';
import {mathjax} from 'mathjax-full/js/mathjax.js';
import {TeX} from 'mathjax-full/js/input/tex.js';
import {liteAdaptor} from 'mathjax-full/js/adaptors/liteAdaptor.js';
import {RegisterHTMLHandler} from 'mathjax-full/js/handlers/html.js';
import {AllPackages} from 'mathjax-full/js/input/tex/AllPackages.js';
import {STATE} from 'mathjax-full/js/core/MathItem.js';
import {SerializedMmlVisitor} from 'mathjax-full/js/core/MmlTree/SerializedMmlVisitor.js';
import * as speechEngine from 'speech-rule-engine/js/common/system.js';

const adaptor = liteAdaptor();
RegisterHTMLHandler(adaptor);

// The packages the pictures use, but for those that keep TeX errors quiet (a formula that
// TeX cannot read has no words) and the proof trees (which need an output's measurements).
const packages = AllPackages.filter(
  (name) => name !== 'noerrors' && name !== 'noundefined' && name !== 'bussproofs',
);
const tex = new TeX({
  packages,
  formatError: (jax, error) => {
    throw error;
  },
});
const document = mathjax.document('', {InputJax: tex});
const mathml = new SerializedMmlVisitor();

// 'idle', then 'loading' from the first prepareSpeech(), then 'ready' or 'failed'.
let speechState = 'idle';

globalThis.owlvanaMath = {
  // Loads the speech rules (about a second; finished on the engine's event loop).
  prepareSpeech() {
    if (speechState !== 'idle') {
      return;
    }
    speechState = 'loading';
    wantSpeech();
    speechEngine
      .setupEngine({locale: 'en', domain: 'clearspeak', modality: 'speech'})
      .then(() => speechEngine.engineReady())
      .then(
        () => {
          speechState = 'ready';
        },
        () => {
          speechState = 'failed';
        },
      );
  },
  speechState() {
    return speechState;
  },
  // The formula as words ("x squared plus 1"), or the empty string when TeX cannot read it
  // or the rules are not ready.
  speech(source, display) {
    if (speechState !== 'ready') {
      return '';
    }
    try {
      const node = document.convert(source, {display: !!display, end: STATE.CONVERT});
      return speechEngine.toSpeech(mathml.visitTree(node)).trim();
    } catch (error) {
      return '';
    }
  },
};
