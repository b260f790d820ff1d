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
import type { TextView } from "./growing_text";

/** What a parse of the tail found: the offset of the last safe cut in it, if any. */
export type TailParse = { tail: string; cut: number };

export class BlockStream {
  /** The text of each finished chunk, in order; never changed, only appended to. */
  readonly chunks: string[] = [];
  /** Bumped whenever the chunks start over, so their rendered forms are dropped. */
  generation = 0;
  private frozen_length = 0;
  private view: TextView | null = null;
  private definitions_seen = false;
  private scanned = 0;
  private last_parse: TailParse | null = null;

  /**
   * Takes the text to render now, `view` up to `end`, and returns the part still
   * to be parsed. With `may_cut`, the cut found by the previous parse of the tail
   * is applied first. Only the text after the chunks is read.
   */
  update(view: TextView, end: number, may_cut: boolean): { tail: string; whole: boolean } {
    const last = this.chunks.at(-1) ?? "";
    if (!view.continues(this.view, this.frozen_length - last.length) || end < this.frozen_length) this.reset();
    this.view = view;
    this.scan_for_definitions(view, end);
    if (this.definitions_seen) {
      if (this.chunks.length > 0) this.reset_chunks();
      return { tail: view.from(0).slice(0, end), whole: true };
    }
    const parse = this.last_parse;
    this.last_parse = null;
    let tail = view.from(this.frozen_length).slice(0, end - this.frozen_length);
    if (may_cut && parse && parse.cut > 0 && parse.cut <= tail.length && tail.startsWith(parse.tail.slice(0, parse.cut))) {
      this.chunks.push(tail.slice(0, parse.cut));
      this.frozen_length += parse.cut;
      tail = tail.slice(parse.cut);
    }
    return { tail, whole: false };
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

  private scan_for_definitions(view: TextView, end: number) {
    if (this.definitions_seen) return;
    const from = Math.max(0, this.scanned - 1);
    if (from < end && view.from(from).slice(0, end - from).indexOf("]:") >= 0) this.definitions_seen = true;
    this.scanned = Math.max(this.scanned, end);
  }

  private reset_chunks() {
    this.chunks.length = 0;
    this.frozen_length = 0;
    this.generation++;
  }

  private reset() {
    this.reset_chunks();
    this.view = null;
    this.definitions_seen = false;
    this.scanned = 0;
    this.last_parse = null;
  }
}
