// A text read through the part of it that can still change. A reply that grows
// by appending deltas is, to V8, a chain of joined pieces that is copied into
// one flat string the first time anything reads it; reading a long reply per
// delta would copy all of it each time. The views below let the streaming
// markdown code ask for "the text from this offset on" and pay only for that.

/** What the streaming markdown code reads of a text. */
export interface TextView {
  readonly length: number;
  /** The text from `offset` to its end. */
  from(offset: number): string;
  /**
   * Whether this text carries on from `previous` (null: nothing seen yet); a
   * string compares only its start and its end from `from` on (see `continues`).
   */
  continues(previous: TextView | null, from: number): boolean;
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

/** A plain string as a view: reading it costs what reading the string costs. */
export class StringView implements TextView {
  constructor(readonly text: string) {}

  get length(): number {
    return this.text.length;
  }

  from(offset: number): string {
    return offset === 0 ? this.text : this.text.slice(offset);
  }

  continues(previous: TextView | null, from: number): boolean {
    return previous instanceof StringView && continues(previous.text, this.text, from);
  }
}

/** Shared by every value of one growing text; only ever appended to. */
type Pieces = { texts: string[]; ends: number[] };

const VISIBLE = /\S/;

/**
 * A text that grows by deltas, as an immutable value: `append` returns the
 * longer text and leaves this one as it was. Values of the same text share one
 * append-only list of pieces, so appending and reading the end cost only the
 * delta and the end; a value appended to twice (two different futures) gets its
 * own copy of the list the second time.
 */
export class GrowingText implements TextView {
  private constructor(
    private readonly pieces: Pieces,
    private readonly count: number,
    readonly length: number,
    /** Whether any character is not white space; known without reading the text. */
    readonly has_visible: boolean,
  ) {}

  static readonly EMPTY = new GrowingText({ texts: [], ends: [] }, 0, 0, false);

  static of(text: string): GrowingText {
    return GrowingText.EMPTY.append(text);
  }

  append(delta: string): GrowingText {
    if (delta === "") return this;
    let pieces = this.pieces;
    if (pieces.texts.length !== this.count) {
      pieces = { texts: pieces.texts.slice(0, this.count), ends: pieces.ends.slice(0, this.count) };
    }
    const length = this.length + delta.length;
    pieces.texts.push(delta);
    pieces.ends.push(length);
    return new GrowingText(pieces, this.count + 1, length, this.has_visible || VISIBLE.test(delta));
  }

  from(offset: number): string {
    if (offset >= this.length) return "";
    const { texts, ends } = this.pieces;
    // The first piece that ends after `offset`.
    let low = 0;
    let high = this.count - 1;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (ends[middle]! > offset) high = middle;
      else low = middle + 1;
    }
    const start = low === 0 ? 0 : ends[low - 1]!;
    const joined = low === this.count - 1 ? texts[low]! : texts.slice(low, this.count).join("");
    return offset === start ? joined : joined.slice(offset - start);
  }

  continues(previous: TextView | null): boolean {
    return previous instanceof GrowingText && previous.pieces === this.pieces && previous.count <= this.count;
  }

  toString(): string {
    return this.from(0);
  }
}
