// Small drawings of the platforms' marks for the add dialog's buttons.
import type { PlatformGlyph } from "./rules";

function WechatGlyph() {
  return (
    <svg viewBox="0 0 24 24" className="size-6" aria-hidden>
      <ellipse cx="9.5" cy="10" rx="7.5" ry="6" fill="#07c160" />
      <path d="M5.5 15.2 4.8 18l3-1.6z" fill="#07c160" />
      <ellipse cx="15.5" cy="14.5" rx="6.5" ry="5.2" fill="#ffffff" stroke="#07c160" strokeWidth="1.4" />
      <circle cx="7" cy="8.8" r="1" fill="#fff" />
      <circle cx="12" cy="8.8" r="1" fill="#fff" />
      <circle cx="13.3" cy="13.6" r="0.85" fill="#07c160" />
      <circle cx="17.7" cy="13.6" r="0.85" fill="#07c160" />
    </svg>
  );
}

function WecomGlyph() {
  return (
    <svg viewBox="0 0 24 24" className="size-6" aria-hidden>
      <path d="M12 3.5c-5 0-9 3.4-9 7.6 0 2.4 1.3 4.5 3.3 5.9L5.6 20l3.6-1.8c.9.2 1.8.3 2.8.3 5 0 9-3.4 9-7.6S17 3.5 12 3.5z" fill="#2b7cf6" />
      <circle cx="8.2" cy="11.1" r="1.2" fill="#fff" />
      <circle cx="12" cy="11.1" r="1.2" fill="#fff" />
      <circle cx="15.8" cy="11.1" r="1.2" fill="#fff" />
    </svg>
  );
}

function XGlyph() {
  return (
    <svg viewBox="0 0 24 24" className="size-5" aria-hidden>
      <path d="M4 4h4.6l11.4 16h-4.6z" fill="currentColor" />
      <path d="M18.6 4h1.9l-6.7 7.6-1.1-1.5zM10.3 13.9l1.1 1.5L5.4 20H3.5z" fill="currentColor" />
    </svg>
  );
}

function ZhihuGlyph() {
  return (
    <svg viewBox="0 0 24 24" className="size-6" aria-hidden>
      <rect x="2" y="2" width="20" height="20" rx="5" fill="#0084ff" />
      <text x="12" y="16.6" textAnchor="middle" fontSize="12" fontWeight="700" fill="#fff" fontFamily="sans-serif">
        知
      </text>
    </svg>
  );
}

export function PlatformGlyphView(props: { glyph: PlatformGlyph }) {
  const { glyph } = props;
  if (glyph === "none") return null;
  if (glyph === "wechat") return <WechatGlyph />;
  if (glyph === "wecom") return <WecomGlyph />;
  if (glyph === "x") return <XGlyph />;
  if (glyph === "zhihu") return <ZhihuGlyph />;
  return (
    <span aria-hidden className="text-lg font-semibold">
      {glyph.letter}
    </span>
  );
}
