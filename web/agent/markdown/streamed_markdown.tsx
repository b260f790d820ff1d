import { memo, useRef } from "react";
import ReactMarkdown from "react-markdown";
import { BlockStream } from "./block_stream";
import type { TextView } from "./growing_text";
import { MARKDOWN_OPTIONS } from "./elements";

const Chunk = memo(function Chunk({ text }: { text: string }) {
  return <ReactMarkdown {...MARKDOWN_OPTIONS}>{text}</ReactMarkdown>;
});

// Finished chunks hang in a fixed-shape tree of 16-way nodes, so a new chunk
// touches one path of it and a finished subtree is skipped whole, however many
// chunks came before. The tree adds no elements to the page.
const FANOUT = 16;
const ROOT_SIZE = FANOUT ** 5;

type ChunkNodeProps = { stream: BlockStream; generation: number; start: number; size: number; count: number };

function is_full(props: ChunkNodeProps): boolean {
  return props.count >= props.start + props.size;
}

const ChunkNode = memo(
  function ChunkNode({ stream, generation, start, size, count }: ChunkNodeProps) {
    if (size === 1) {
      // mdast-util-to-hast puts a line feed between top-level blocks; so do we.
      return (
        <>
          {start > 0 ? "\n" : null}
          <Chunk text={stream.chunks[start]!} />
        </>
      );
    }
    const child_size = size / FANOUT;
    const children = [];
    for (let child = start; child < Math.min(start + size, count); child += child_size) {
      children.push(<ChunkNode key={child} stream={stream} generation={generation} start={child} size={child_size} count={count} />);
    }
    return <>{children}</>;
  },
  (before, after) =>
    before.generation === after.generation &&
    before.start === after.start &&
    (before.count === after.count || (is_full(before) && is_full(after))),
);

/**
 * Markdown that may grow at its end between renders: `text` up to `end`. While
 * `may_cut` holds, blocks that are finished are set aside as chunks rendered
 * once; afterwards the chunks stay and the rest renders as one. The page is the
 * same as rendering the whole text at once.
 */
export function StreamedMarkdown({ text, end, may_cut }: { text: TextView; end: number; may_cut: boolean }) {
  const stream_ref = useRef<BlockStream | null>(null);
  stream_ref.current ??= new BlockStream();
  const stream = stream_ref.current;
  const { tail, whole } = stream.update(text, end, may_cut);
  const count = stream.chunks.length;
  const plugins = whole || !may_cut ? MARKDOWN_OPTIONS.remarkPlugins : [...MARKDOWN_OPTIONS.remarkPlugins, stream.record_tail];
  return (
    <>
      {count > 0 && <ChunkNode stream={stream} generation={stream.generation} start={0} size={ROOT_SIZE} count={count} />}
      {count > 0 && /\S/.test(tail) ? "\n" : null}
      <ReactMarkdown {...MARKDOWN_OPTIONS} remarkPlugins={plugins}>
        {tail}
      </ReactMarkdown>
    </>
  );
}
