// Text that is still streaming is shown up to the first fenced block that has
// not been closed yet: half a chart or half an article must never be parsed.

import { StringView, type TextView } from "./growing_text";

export type StreamingSplit = { renderable: string; pending: string };

export type Fence = { char: "`" | "~"; length: number };

const FENCE_LINE = /^[ \t]{0,3}(`{3,}|~{3,})/;

/** The fence marker a line starts with, if it is a fence line at all. */
export function fence_marker(line: string): Fence | null {
  const match = FENCE_LINE.exec(line);
  if (!match) return null;
  const run = match[1]!;
  return { char: run[0] as Fence["char"], length: run.length };
}

/** Whether `marker` closes the open fence `open`: same character, at least as long. */
export function closes_fence(open: Fence, marker: Fence): boolean {
  return marker.char === open.char && marker.length >= open.length;
}

/**
 * One pass over the lines with at most one open fence. A fence still open at the
 * end keeps its opening line and everything after it out of the renderable text.
 */
export function split_streaming_markdown(text: string): StreamingSplit {
  const lines = text.split("\n");
  let open: (Fence & { line: number }) | null = null;
  for (let index = 0; index < lines.length; index++) {
    const marker = fence_marker(lines[index]!);
    if (!marker) continue;
    if (!open) open = { ...marker, line: index };
    else if (closes_fence(open, marker)) open = null;
  }
  if (!open) return { renderable: text, pending: "" };
  return { renderable: lines.slice(0, open.line).join("\n"), pending: lines.slice(open.line).join("\n") };
}

/** Where a text splits: the renderable part ends at `renderable_end`; the pending part starts at `pending_start`. */
export type SplitPoints = { renderable_end: number; pending_start: number | null };

/**
 * The same split for a text that only ever grows: each call reads only the text
 * from the first line that was not complete on the previous call, so a long
 * reply costs no more per delta than a short one. A text that does not carry on
 * from the previous one starts the walk over.
 */
export class StreamingSplitter {
  private view: TextView | null = null;
  /** Offset of the first line not yet complete (no line feed after it yet). */
  private next_line = 0;
  /** The open fence among the complete lines, with the offset of its line. */
  private open: (Fence & { offset: number }) | null = null;

  split(text: string): StreamingSplit {
    const { renderable_end, pending_start } = this.split_view(new StringView(text));
    if (pending_start === null) return { renderable: text, pending: "" };
    return { renderable: text.slice(0, renderable_end), pending: text.slice(pending_start) };
  }

  split_view(view: TextView): SplitPoints {
    if (!view.continues(this.view, this.next_line)) this.reset();
    this.view = view;
    const rest = view.from(this.next_line);
    let at = 0;
    for (;;) {
      const end = rest.indexOf("\n", at);
      if (end < 0) break;
      this.walk(rest.slice(at, end), this.next_line + at);
      at = end + 1;
    }
    this.next_line += at;
    // The last line is not complete yet but counts as a line all the same.
    let open = this.open;
    const marker = fence_marker(at === 0 ? rest : rest.slice(at));
    if (marker) {
      if (!open) open = { ...marker, offset: this.next_line };
      else if (closes_fence(open, marker)) open = null;
    }
    if (!open) return { renderable_end: view.length, pending_start: null };
    // The line feed before the opening line belongs to neither part.
    return { renderable_end: Math.max(0, open.offset - 1), pending_start: open.offset };
  }

  private walk(line: string, offset: number) {
    const marker = fence_marker(line);
    if (!marker) return;
    if (!this.open) this.open = { ...marker, offset };
    else if (closes_fence(this.open, marker)) this.open = null;
  }

  private reset() {
    this.view = null;
    this.next_line = 0;
    this.open = null;
  }
}
