import type { ComponentProps, MouseEvent } from "react";
import type { Element, ElementContent } from "hast";
import type ReactMarkdown from "react-markdown";
import { defaultUrlTransform } from "react-markdown";
import remarkGfm from "remark-gfm";
import { open_external, rejection_text } from "@/core/bridge";
import { notify } from "@/core/notify";
import { is_article_html } from "./article";
import { CodeElement } from "./code_element";

/**
 * The address filter for links and images: addresses with a scheme outside
 * http(s), irc(s), mailto and xmpp are emptied; relative addresses stay.
 */
export const filter_markdown_url: (url: string) => string = defaultUrlTransform;

function open_link(event: MouseEvent<HTMLAnchorElement>, href: string | undefined) {
  // Only absolute addresses leave the app; the scheme has already been vetted.
  if (!href || !/^[a-z][a-z0-9+.-]*:/i.test(href)) return;
  // Links leave the app window: the shell hands them to the system browser.
  event.preventDefault();
  open_external(href).catch((error: unknown) => {
    notify.error(rejection_text(error) || "无法打开系统浏览器，请检查默认浏览器设置");
  });
}

function text_of(node: ElementContent): string {
  if (node.type === "text") return node.value;
  return node.type === "element" ? node.children.map(text_of).join("") : "";
}

/** Inline code that becomes an article preview puts a box in the paragraph. */
function holds_article(paragraph: Element | undefined): boolean {
  return (paragraph?.children ?? []).some(
    (child) => child.type === "element" && child.tagName === "code" && !child.properties.className && is_article_html(text_of(child)),
  );
}

const PARAGRAPH = "mt-2 leading-6 whitespace-pre-wrap first:mt-0";

const components: ComponentProps<typeof ReactMarkdown>["components"] = {
  pre: ({ children }) => <>{children}</>,
  code: ({ node: _node, ...rest }) => <CodeElement {...rest} />,
  table: ({ node: _node, ...rest }) => (
    <div className="my-2 w-full overflow-x-auto">
      <table className="min-w-full border-collapse text-sm" {...rest} />
    </div>
  ),
  thead: ({ node: _node, ...rest }) => <thead className="[&_th]:font-medium [&_th]:whitespace-nowrap [&_th]:text-fg-muted" {...rest} />,
  tbody: ({ node: _node, ...rest }) => <tbody className="[&_td]:whitespace-nowrap [&_td]:tabular-nums" {...rest} />,
  tr: ({ node: _node, ...rest }) => <tr className="border-b border-line hover:bg-muted/50" {...rest} />,
  th: ({ node: _node, ...rest }) => <th className="px-3 py-2 text-left" {...rest} />,
  td: ({ node: _node, ...rest }) => <td className="px-3 py-2" {...rest} />,
  h1: ({ node: _node, ...rest }) => <h1 className="mt-4 text-xl font-semibold first:mt-0" {...rest} />,
  h2: ({ node: _node, ...rest }) => <h2 className="mt-4 text-lg font-semibold first:mt-0" {...rest} />,
  h3: ({ node: _node, ...rest }) => <h3 className="mt-3 text-base font-medium first:mt-0" {...rest} />,
  h4: ({ node: _node, ...rest }) => <h4 className="mt-3 text-sm font-medium text-fg-muted first:mt-0" {...rest} />,
  // A paragraph may not hold a box: one with an article preview is a div that reads as a paragraph.
  p: ({ node, ...rest }) =>
    holds_article(node) ? <div role="paragraph" className={PARAGRAPH} {...rest} /> : <p className={PARAGRAPH} {...rest} />,
  ul: ({ node: _node, ...rest }) => <ul className="my-2 list-disc pl-6 marker:text-fg-muted" {...rest} />,
  ol: ({ node: _node, ...rest }) => <ol className="my-2 list-decimal pl-6 marker:text-fg-muted" {...rest} />,
  li: ({ node: _node, ...rest }) => <li className="leading-6 whitespace-pre-wrap [&>p]:m-0" {...rest} />,
  blockquote: ({ node: _node, ...rest }) => <blockquote className="my-2 border-l-2 border-line-strong pl-3 text-fg-muted" {...rest} />,
  hr: () => <hr className="my-4 border-line" />,
  a: ({ node: _node, href, ...rest }) => (
    <a
      {...rest}
      href={href}
      target="_blank"
      rel="noopener noreferrer"
      className="break-all text-brand-accent underline underline-offset-2"
      onClick={(event) => open_link(event, href)}
    />
  ),
  // An address the transform emptied must not become src="", which some engines
  // still resolve against the page; the description stands in for the picture.
  img: ({ node: _node, src, alt, ...rest }) =>
    src ? <img {...rest} src={src} alt={alt ?? ""} /> : alt ? <span>{alt}</span> : null,
  // Task list boxes are read-only marks; say what each one means.
  input: ({ node: _node, checked, ...rest }) => <input {...rest} checked={checked} aria-label={checked ? "已完成" : "未完成"} />,
  strong: ({ node: _node, ...rest }) => <strong className="font-semibold" {...rest} />,
  em: ({ node: _node, ...rest }) => <em className="italic" {...rest} />,
};

/**
 * The options every piece of markdown is rendered with. Raw HTML is never
 * interpreted: react-markdown turns it into text as long as no rehype-raw is
 * added, and unsafe addresses are emptied by the filter above.
 */
export const MARKDOWN_OPTIONS = {
  remarkPlugins: [remarkGfm],
  components,
  urlTransform: filter_markdown_url,
  skipHtml: false,
} satisfies Partial<ComponentProps<typeof ReactMarkdown>>;
