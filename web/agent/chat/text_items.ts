// The live turn's text items also keep their text as the deltas it grew by, so
// the view can render a growing answer and ask whether a text is blank without
// reading the whole text per delta (see GrowingText). The item itself stays the
// plain record `{ kind, text }`; the pieces hang beside it.
import { GrowingText } from "@/agent/markdown/growing_text";
import type { StreamItem } from "./types";

type TextItem = Extract<StreamItem, { kind: "text" }>;

const GROWN = new WeakMap<TextItem, GrowingText>();

/** The item's text as pieces; an item not made by `extend_text` is read once. */
export function growing_text_of(item: TextItem): GrowingText {
  let growing = GROWN.get(item);
  if (!growing) {
    growing = GrowingText.of(item.text);
    GROWN.set(item, growing);
  }
  return growing;
}

/** A text item `delta` longer than `item` (or a new one). */
export function extend_text(item: TextItem | null, delta: string): TextItem {
  const next: TextItem = { kind: "text", text: item ? item.text + delta : delta };
  GROWN.set(next, item ? growing_text_of(item).append(delta) : GrowingText.of(delta));
  return next;
}

/** Whether a text item holds anything but white space. */
export function has_visible_text(item: TextItem): boolean {
  return growing_text_of(item).has_visible;
}
