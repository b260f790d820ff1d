// Text that is still streaming is shown up to the first fenced block that has
// not been closed yet: half a chart or half an article must never be parsed.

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
 * Whether `next` carries on from `previous`, comparing only its start and its end
 * from `from` on: comparing the whole text per delta would make each delta cost
 * as much as the reply is long. A streamed text only ever grows, and a different
 * reply differs at its start or is given to a fresh view.
 */
export function continues(previous: string, next: string, from: number): boolean {
  if (next.length < previous.length) return false;
  const head = Math.min(from, 64);
  return next.startsWith(previous.slice(0, head)) && next.startsWith(previous.slice(from), from);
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

/**
 * The same split for a text that only ever grows: each call looks only at the
 * lines that were not complete on the previous call, so a long reply costs no
 * more per delta than a short one. A text that does not extend the previous one
 * starts the walk over (see `continues` for what is compared).
 */
export class StreamingSplitter {
  private text = "";
  /** Offset of the first line not yet complete (no line feed after it yet). */
  private next_line = 0;
  /** The open fence among the complete lines, with the offset of its line. */
  private open: (Fence & { offset: number }) | null = null;

  split(text: string): StreamingSplit {
    if (!continues(this.text, text, this.next_line)) this.reset();
    this.text = text;
    for (;;) {
      const end = text.indexOf("\n", this.next_line);
      if (end < 0) break;
      this.walk(text.slice(this.next_line, end), this.next_line);
      this.next_line = end + 1;
    }
    // The last line is not complete yet but counts as a line all the same.
    let open = this.open;
    const marker = fence_marker(text.slice(this.next_line));
    if (marker) {
      if (!open) open = { ...marker, offset: this.next_line };
      else if (closes_fence(open, marker)) open = null;
    }
    if (!open) return { renderable: text, pending: "" };
    // The line feed before the opening line belongs to neither part.
    return { renderable: text.slice(0, Math.max(0, open.offset - 1)), pending: text.slice(open.offset) };
  }

  private walk(line: string, offset: number) {
    const marker = fence_marker(line);
    if (!marker) return;
    if (!this.open) this.open = { ...marker, offset };
    else if (closes_fence(this.open, marker)) this.open = null;
  }

  private reset() {
    this.text = "";
    this.next_line = 0;
    this.open = null;
  }
}
