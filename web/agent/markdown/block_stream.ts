// Bookkeeping for a markdown text that grows at its end. The text is cut into
// chunks at block starts that later text can no longer change; each chunk is
// rendered once, and only the live tail after the last cut is parsed again.
//
// Why a cut is safe: among a document's top-level blocks only the last can still
// be open, so once a later top-level block has begun on a complete line, every
// block before it is closed for good. Two things reach across blocks and rule
// cutting out: link reference and footnote definitions ("[x]: ..." anywhere
// changes how "[x]" elsewhere reads). A text holding "]:" is rendered whole.

import type { Plugin } from "unified";
import type { Root } from "mdast";
import { continues } from "./split";

/** What a parse of the tail found: the offset of the last safe cut in it, if any. */
export type TailParse = { tail: string; cut: number };

export class BlockStream {
  /** The text of each finished chunk, in order; never changed, only appended to. */
  readonly chunks: string[] = [];
  /** Bumped whenever the chunks start over, so their rendered forms are dropped. */
  generation = 0;
  private frozen_length = 0;
  private text = "";
  private definitions_seen = false;
  private scanned = 0;
  private last_parse: TailParse | null = null;

  /**
   * Takes the text to render now and returns the part still to be parsed. With
   * `may_cut`, the cut found by the previous parse of the tail is applied first.
   */
  update(text: string, may_cut: boolean): { tail: string; whole: boolean } {
    const last = this.chunks.at(-1) ?? "";
    if (!continues(this.text.slice(0, this.frozen_length), text, this.frozen_length - last.length)) this.reset();
    this.text = text;
    this.scan_for_definitions(text);
    if (this.definitions_seen) {
      if (this.chunks.length > 0) this.reset_chunks();
      return { tail: text, whole: true };
    }
    const parse = this.last_parse;
    this.last_parse = null;
    if (may_cut && parse && parse.cut > 0) {
      const tail = text.slice(this.frozen_length);
      if (parse.cut <= tail.length && tail.startsWith(parse.tail.slice(0, parse.cut))) {
        this.chunks.push(tail.slice(0, parse.cut));
        this.frozen_length += parse.cut;
      }
    }
    return { tail: text.slice(this.frozen_length), whole: false };
  }

  /** The remark plugin that reports where the tail may be cut next time. */
  readonly record_tail: Plugin<[], Root> = () => (tree, file) => {
    const tail = String(file.value);
    let cut = 0;
    // The last top-level block (but the first) whose first line is complete.
    for (let index = tree.children.length - 1; index >= 1; index--) {
      const start = tree.children[index]!.position?.start.offset;
      if (start === undefined || tail.indexOf("\n", start) < 0) continue;
      cut = tail.lastIndexOf("\n", start - 1) + 1;
      break;
    }
    this.last_parse = { tail, cut };
  };

  private scan_for_definitions(text: string) {
    if (this.definitions_seen) return;
    const from = Math.max(0, this.scanned - 1);
    if (text.indexOf("]:", from) >= 0) this.definitions_seen = true;
    this.scanned = Math.max(this.scanned, text.length);
  }

  private reset_chunks() {
    this.chunks.length = 0;
    this.frozen_length = 0;
    this.generation++;
  }

  private reset() {
    this.reset_chunks();
    this.text = "";
    this.definitions_seen = false;
    this.scanned = 0;
    this.last_parse = null;
  }
}
