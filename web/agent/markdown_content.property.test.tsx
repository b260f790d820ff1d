import { describe, expect, it, vi } from "vitest";
import fc from "fast-check";
import { renderToStaticMarkup } from "react-dom/server";

vi.mock("@/core/bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/core/bridge")>()),
  open_external: vi.fn(async () => {}),
}));

import { MarkdownContent, filter_markdown_url } from "./markdown_content";

// What a browser would do with an address, read by the URL parser itself (which
// drops tabs and line breaks and leading controls): the judge of "unsafe".
const SAFE_PROTOCOLS = new Set(["http:", "https:", "mailto:", "irc:", "ircs:", "xmpp:"]);
function is_safe_address(address: string): boolean {
  if (address === "") return true;
  try {
    return SAFE_PROTOCOLS.has(new URL(address, "https://app.example/page/").protocol);
  } catch {
    return true; // not an address a browser would follow at all
  }
}

const UNSAFE_SCHEMES = ["javascript", "vbscript", "data", "file", "blob", "livescript"];
// Characters the URL parser ignores inside or before a scheme.
const IGNORED = ["\t", "\n", "\r", " ", "\u0000", "\u0001", "\u001f"];

/** An unsafe scheme in random case with ignorable characters sprinkled in, then ":" and a payload. */
const disguised_address = fc
  .tuple(
    fc.constantFrom(...UNSAFE_SCHEMES),
    fc.infiniteStream(fc.tuple(fc.boolean(), fc.option(fc.constantFrom(...IGNORED), { freq: 3 }))),
    fc.constantFrom("alert(1)", "//evil.example/x", "text/html,<b>x</b>", ""),
  )
  .map(([scheme, noise, payload]) => {
    const chars = [...scheme].map((char) => {
      const [upper, extra] = noise.next().value as [boolean, string | null];
      return (extra ?? "") + (upper ? char.toUpperCase() : char);
    });
    return `${chars.join("")}:${payload}`;
  });

/** The same address as markdown source may spell it: each character maybe as a character reference. */
function as_entities(address: string, choices: number[]): string {
  return [...address]
    .map((char, index) => {
      const code = char.codePointAt(0)!;
      switch (choices[index % choices.length]) {
        case 1:
          return `&#${code};`;
        case 2:
          return `&#x${code.toString(16).toUpperCase()};`;
        case 3:
          return char === ":" ? "&colon;" : char === "\t" ? "&Tab;" : char;
        default:
          // Characters markdown would end the address on are always written as references.
          return /[\s()<>\\\u0000-\u001f]/.test(char) ? `&#${code};` : char;
      }
    })
    .join("");
}

function rendered_addresses(markdown: string): string[] {
  const html = renderToStaticMarkup(<MarkdownContent content={markdown} />);
  const document = new DOMParser().parseFromString(html, "text/html");
  return [...document.querySelectorAll("[href], [src]")].map(
    (element) => element.getAttribute("href") ?? element.getAttribute("src") ?? "",
  );
}

describe("the markdown address filter", () => {
  it("lets no unsafe scheme through in any casing or with ignorable characters", () => {
    fc.assert(
      fc.property(disguised_address, (address) => {
        expect(is_safe_address(filter_markdown_url(address))).toBe(true);
      }),
    );
  });

  it("lets no unsafe scheme into a rendered link, image or reference, however the source spells it", () => {
    const forms = [
      (a: string) => `[点这里](${a})`,
      (a: string) => `![图](${a})`,
      (a: string) => `[点这里][r]\n\n[r]: ${a}`,
      (a: string) => `[点这里](<${a}>)`,
    ];
    fc.assert(
      fc.property(
        disguised_address,
        fc.array(fc.integer({ min: 0, max: 3 }), { minLength: 1, maxLength: 5 }),
        fc.constantFrom(...forms),
        (address, choices, form) => {
          for (const rendered of rendered_addresses(form(as_entities(address, choices)))) {
            expect(is_safe_address(rendered), rendered).toBe(true);
          }
        },
      ),
    );
  }, 30_000);

  it("keeps safe and relative addresses as they are", () => {
    const relative = fc.stringMatching(/^(\/|\.\/|#|\?)[a-z0-9/._?=&#-]{0,20}$/);
    fc.assert(
      fc.property(fc.oneof(fc.webUrl({ withQueryParameters: true, withFragments: true }), relative), (address) => {
        expect(filter_markdown_url(address)).toBe(address);
      }),
    );
  });

  it("is idempotent on any text", () => {
    fc.assert(
      fc.property(fc.oneof(fc.string({ unit: "binary" }), disguised_address), (address) => {
        const once = filter_markdown_url(address);
        expect(filter_markdown_url(once)).toBe(once);
      }),
    );
  });
});
