// A minimal W3C WebDriver client over fetch, enough to drive WebKitWebDriver.
// No dependencies: the end-to-end suite runs on a bare Node 20.

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(method, path, status, value) {
    const detail = value && typeof value === 'object'
      ? `${value.error ?? 'error'}: ${value.message ?? ''}`
      : String(value);
    super(`WebDriver ${method} ${path} -> HTTP ${status} ${detail}`);
    this.name = 'WebDriverError';
    this.status = status;
    this.error = value?.error;
  }
}

// Special keys for sendKeys (W3C key codepoints).
export const Keys = Object.freeze({
  ENTER: '\uE007',
  TAB: '\uE004',
  ESCAPE: '\uE00C',
  BACKSPACE: '\uE003',
  CONTROL: '\uE009',
});

export async function wdRequest(baseUrl, method, path, body, { timeoutMs = 60_000 } = {}) {
  const init = {
    method,
    headers: { 'content-type': 'application/json; charset=utf-8' },
    signal: AbortSignal.timeout(timeoutMs),
  };
  if (body !== undefined) init.body = JSON.stringify(body);
  else if (method === 'POST') init.body = '{}';
  const res = await fetch(baseUrl + path, init);
  const text = await res.text();
  let parsed;
  try {
    parsed = text ? JSON.parse(text) : {};
  } catch {
    throw new WebDriverError(method, path, res.status, text.slice(0, 300));
  }
  if (!res.ok) throw new WebDriverError(method, path, res.status, parsed.value);
  return parsed.value;
}

export class Element {
  constructor(session, id) {
    this.session = session;
    this.id = id;
  }
  get ref() {
    return { [ELEMENT_KEY]: this.id };
  }
  #path(suffix) {
    return `/element/${encodeURIComponent(this.id)}${suffix}`;
  }
  click() {
    return this.session.cmd('POST', this.#path('/click'));
  }
  clear() {
    return this.session.cmd('POST', this.#path('/clear'));
  }
  sendKeys(text) {
    return this.session.cmd('POST', this.#path('/value'), { text: String(text) });
  }
  text() {
    return this.session.cmd('GET', this.#path('/text'));
  }
  attribute(name) {
    return this.session.cmd('GET', this.#path(`/attribute/${encodeURIComponent(name)}`));
  }
  property(name) {
    return this.session.cmd('GET', this.#path(`/property/${encodeURIComponent(name)}`));
  }
  displayed() {
    return this.session.cmd('GET', this.#path('/displayed'));
  }
  enabled() {
    return this.session.cmd('GET', this.#path('/enabled'));
  }
  find(selector, using = 'css selector') {
    return this.session.cmd('POST', this.#path('/element'), { using, value: selector })
      .then((v) => new Element(this.session, v[ELEMENT_KEY]));
  }
}

export class Session {
  constructor(baseUrl, id, capabilities) {
    this.baseUrl = baseUrl;
    this.id = id;
    this.capabilities = capabilities;
  }

  static async create(baseUrl, capabilities, opts) {
    const value = await wdRequest(baseUrl, 'POST', '/session', { capabilities }, opts);
    return new Session(baseUrl, value.sessionId, value.capabilities);
  }

  cmd(method, suffix, body, opts) {
    return wdRequest(this.baseUrl, method, `/session/${this.id}${suffix}`, body, opts);
  }

  async delete() {
    await wdRequest(this.baseUrl, 'DELETE', `/session/${this.id}`);
  }

  setTimeouts(t) {
    return this.cmd('POST', '/timeouts', t);
  }
  navigate(url) {
    return this.cmd('POST', '/url', { url });
  }
  url() {
    return this.cmd('GET', '/url');
  }
  refresh() {
    return this.cmd('POST', '/refresh');
  }
  title() {
    return this.cmd('GET', '/title');
  }
  windowHandle() {
    return this.cmd('GET', '/window');
  }
  windowHandles() {
    return this.cmd('GET', '/window/handles');
  }
  getWindowRect() {
    return this.cmd('GET', '/window/rect');
  }
  setWindowRect(rect) {
    return this.cmd('POST', '/window/rect', rect);
  }

  static #wrapArgs(args) {
    return args.map((a) => (a instanceof Element ? a.ref : a));
  }
  #unwrap(value) {
    if (value && typeof value === 'object') {
      if (typeof value[ELEMENT_KEY] === 'string') return new Element(this, value[ELEMENT_KEY]);
      if (Array.isArray(value)) return value.map((v) => this.#unwrap(v));
    }
    return value;
  }

  // Runs a function body; `arguments` holds args, elements passed as Element.
  async execute(script, ...args) {
    const v = await this.cmd('POST', '/execute/sync', { script, args: Session.#wrapArgs(args) });
    return this.#unwrap(v);
  }
  // The last argument is the completion callback, as the protocol defines.
  async executeAsync(script, ...args) {
    const v = await this.cmd('POST', '/execute/async', { script, args: Session.#wrapArgs(args) });
    return this.#unwrap(v);
  }

  async find(selector, using = 'css selector') {
    const v = await this.cmd('POST', '/element', { using, value: selector });
    return new Element(this, v[ELEMENT_KEY]);
  }
  async findAll(selector, using = 'css selector') {
    const v = await this.cmd('POST', '/elements', { using, value: selector });
    return v.map((e) => new Element(this, e[ELEMENT_KEY]));
  }
  findXPath(xpath) {
    return this.find(xpath, 'xpath');
  }
  findAllXPath(xpath) {
    return this.findAll(xpath, 'xpath');
  }

  async screenshot() {
    const b64 = await this.cmd('GET', '/screenshot');
    return Buffer.from(b64, 'base64');
  }

  // Polls fn until it returns a truthy value (returned) or the time is up.
  // Errors thrown by fn count as "not yet" (elements come and go while React renders).
  async waitFor(fn, { timeoutMs = 15_000, intervalMs = 150, what = 'condition' } = {}) {
    return waitFor(fn, { timeoutMs, intervalMs, what });
  }

  // Waits for an element that matches and is displayed.
  waitForElement(selector, { using = 'css selector', timeoutMs = 15_000 } = {}) {
    return this.waitFor(async () => {
      const els = await this.findAll(selector, using);
      for (const el of els) {
        if (await el.displayed()) return el;
      }
      return null;
    }, { timeoutMs, what: `element ${selector}` });
  }

  // Finds and clicks, retrying while the element is missing, covered, mid-animation
  // or replaced by a re-render; returns the clicked element.
  click(selector, { using = 'css selector', timeoutMs = 15_000 } = {}) {
    return this.waitFor(async () => {
      const els = await this.findAll(selector, using);
      for (const el of els) {
        if (await el.displayed()) {
          try {
            await el.click();
          } catch (error) {
            // Out of view inside a scrolled list (a long sidebar, say): bring it to the
            // middle of its scroller and let the next round click it.
            if (/not interactable/.test(String(error?.message))) {
              await this.execute('arguments[0].scrollIntoView({ block: "center" });', el);
            }
            throw error;
          }
          return el;
        }
      }
      return null;
    }, { timeoutMs, what: `a clickable ${selector}` });
  }

  // Texts are matched as XPath string literals; quotes inside are handled by concat().
  waitForText(text, { tag = '*', timeoutMs = 15_000 } = {}) {
    return this.waitForElement(
      `//${tag}[contains(normalize-space(.), ${xpathLiteral(text)})][not(*[contains(normalize-space(.), ${xpathLiteral(text)})])]`,
      { using: 'xpath', timeoutMs },
    );
  }
}

export function xpathLiteral(s) {
  if (!s.includes("'")) return `'${s}'`;
  if (!s.includes('"')) return `"${s}"`;
  return `concat('${s.split("'").join(`', "'", '`)}')`;
}

export async function waitFor(fn, { timeoutMs = 15_000, intervalMs = 150, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      lastError = e;
    }
    if (Date.now() >= deadline) {
      const suffix = lastError ? ` (last error: ${lastError.message})` : '';
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}${suffix}`);
    }
    await new Promise((r) => setTimeout(r, intervalMs));
  }
}

// Capabilities WebKitWebDriver expects to launch a given WebKitGTK browser binary.
export function webkitCapabilities(binary, args = ['--automation']) {
  return {
    alwaysMatch: {
      'webkitgtk:browserOptions': { binary, args },
      // The shell serves its own page from a custom scheme; nothing to accept.
      acceptInsecureCerts: false,
    },
  };
}
