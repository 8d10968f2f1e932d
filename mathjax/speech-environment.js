// The speech rule engine looks for Node's require and process to reach its XML parser and
// XPath library and its locale files, and for a console and setTimeout. The app's script
// engine has none of them: the two libraries are bundled and handed over here, before the
// engine's modules run, and the locales are handed over by speech-locales.js (a custom
// loader), so nothing is read from disk.
import './node-global.js';
import * as xmldom from '@xmldom/xmldom';
import xpath from 'wicked-good-xpath';

const bundled = {'@xmldom/xmldom': xmldom, 'wicked-good-xpath': xpath};
globalThis.process = globalThis.process || {env: {SRE_JSON_PATH: '/'}, cwd: () => '/'};
globalThis.require = (name) => bundled[name] || null;
globalThis.require.resolve = () => {
  throw new Error('no files here');
};
// The engine's notes (it logs as it loads) go nowhere.
if (!globalThis.console) {
  const quiet = () => {};
  globalThis.console = {log: quiet, info: quiet, warn: quiet, error: quiet, debug: quiet};
}
if (!globalThis.setTimeout) {
  globalThis.setTimeout = (callback) => {
    Promise.resolve().then(callback);
    return 0;
  };
}
