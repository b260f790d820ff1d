import { describe, expect, it } from "vitest";
import fc from "fast-check";
import { GrowingText } from "./growing_text";
import { split_streaming_markdown, StreamingSplitter } from "./split";

describe("split_streaming_markdown", () => {
  it.each([
    ["no fence", "段落\n\n- 项", "段落\n\n- 项", ""],
    ["a closed fence", "a\n```js\nx\n```\nb", "a\n```js\nx\n```\nb", ""],
    ["an open fence", "a\n\n```chart\n{", "a\n", "```chart\n{"],
    ["an open fence on the first line", "```\nx", "", "```\nx"],
    ["four backticks not closed by three", "a\n````\n```\nb", "a", "````\n```\nb"],
    ["four backticks closed by five", "````\nx\n`````\nb", "````\nx\n`````\nb", ""],
    ["tildes inside a backtick fence", "a\n```\n~~~\nb", "a", "```\n~~~\nb"],
    ["backticks inside a tilde fence", "~~~\n```\n~~~\nz", "~~~\n```\n~~~\nz", ""],
    ["a closing line with text after the marker", "```\nx\n``` trailing\nb", "```\nx\n``` trailing\nb", ""],
    ["three spaces of indent still a fence", "a\n   ```\nx", "a", "   ```\nx"],
    ["four spaces of indent not a fence", "a\n    ```\nx", "a\n    ```\nx", ""],
    ["two backticks not a fence", "a\n``\nx", "a\n``\nx", ""],
    ["a second fence opened after one closed", "```\n1\n```\nmid\n~~~~\n2", "```\n1\n```\nmid", "~~~~\n2"],
  ])("%s", (_name, text, renderable, pending) => {
    expect(split_streaming_markdown(text)).toEqual({ renderable, pending });
  });

  it("is the same for a text fed in growing pieces to the incremental splitter", () => {
    const piece = fc.constantFrom("```", "````", "~~~", "`", "\n", "  ", "text", "js", "~");
    fc.assert(
      fc.property(fc.array(piece, { maxLength: 40 }), (pieces) => {
        const splitter = new StreamingSplitter();
        // The same text also as the deltas it grew by, read only from its last line on.
        const by_deltas = new StreamingSplitter();
        let text = "";
        let growing = GrowingText.EMPTY;
        for (const next of pieces) {
          text += next;
          growing = growing.append(next);
          const expected = split_streaming_markdown(text);
          expect(splitter.split(text)).toEqual(expected);
          const { renderable_end, pending_start } = by_deltas.split_view(growing);
          const pending = pending_start === null ? "" : growing.from(pending_start);
          expect({ renderable: String(growing).slice(0, renderable_end), pending }).toEqual(expected);
        }
        // A text that does not extend the last one starts over.
        expect(splitter.split("x\n```")).toEqual(split_streaming_markdown("x\n```"));
      }),
    );
  });
});
