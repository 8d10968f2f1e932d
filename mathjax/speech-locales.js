// The speech rule engine's locales, bundled as text. The engine starts loading its locales
// as soon as its modules run (which is when the app's first formula loads the bundle); the
// loader given here holds them back until words are first wanted, so a student who never
// has a formula read out never pays for parsing them.
import {Engine} from 'speech-rule-engine/js/common/engine.js';
import baseLocale from 'speech-rule-engine/lib/mathmaps/base.json';
import englishLocale from 'speech-rule-engine/lib/mathmaps/en.json';

const locales = {base: baseLocale, en: englishLocale};
let release;
const wanted = new Promise((resolve) => {
  release = resolve;
});

// Lets the held-back locales load.
export function wantSpeech() {
  release();
}

Engine.getInstance().setCustomLoader((locale) => wanted.then(() => locales[locale] || '{}'));
