import { useRef, useState, type ReactNode } from "react";
import { ChevronRight } from "lucide-react";
import { Button } from "@/core/ui/button";
import { drag_strip_handlers } from "@/layout/drag_strip";
import { ChatComposer, type ChatComposerProps, type ComposerDraft } from "./composer";

export interface LandingViewProps {
  /** Whether the today overview card may show (the chat page, not the drawer). */
  allow_overview: boolean;
  onSend: ChatComposerProps["onSend"];
  /** A session is being created: composer and template chips are disabled. */
  is_creating: boolean;
  platform_options: ChatComposerProps["platform_options"];
  platform: string;
  onPlatformChange: (platform: string) => void;
  /** The summary card shown above the composer when the overview is allowed and the user is signed in. */
  overview?: ReactNode;
}

export const SCENARIO_TEMPLATES: readonly { label: string; prompt: string }[] = [
  { label: "新品冷启动", prompt: "我想在美国市场销售一款【请填写自己的商品】，请给我一份 12 周内容运营方案。" },
  {
    label: "竞品分析",
    prompt:
      "我是亚马逊站点的卖家，想对【请粘贴商品链接】进行全面分析。请结合竞品的营收趋势、销量、价格、BSR、流量、关键词、Listing 和市场表现，分析其产品定位、核心优势、竞争壁垒、流量来源和可借鉴策略，并生成一份结论清晰、数据来源明确的竞品分析报告，同时指出值得借鉴、不建议照搬的做法，以及下一阶段最优先的行动建议。",
  },
  { label: "品牌信任", prompt: "我的新品牌没有认知，请给出 12 周内容运营方案，重点是建立信任并带来留资。" },
  { label: "曝光不转化", prompt: "内容有曝光但几乎没有点击和留资，请诊断问题并给出具体的优化方案。" },
  { label: "选题与排期", prompt: "根据近 7 天的内容数据，给出下周的选题方向与发布节奏。" },
  { label: "内容复盘", prompt: "复盘近 30 天内容，指出最低效的环节，并给出下一轮改进方案。" },
];

/** The chat before a session exists: the logo, the headline, templates and the composer. */
export function LandingView(props: LandingViewProps) {
  const [draft, set_draft] = useState<ComposerDraft | null>(null);
  const row = useRef<HTMLDivElement>(null);

  return (
    <div data-slot="landing-view" className="flex min-h-full flex-col items-center justify-center gap-6 px-6 py-8" {...drag_strip_handlers}>
      <div className="flex flex-col items-center gap-3 select-none" {...drag_strip_handlers}>
        <img src="/logo.png" alt="内容运营 AI" className="size-14 rounded-xl" draggable={false} />
        <h1 className="text-center text-xl font-semibold text-fg">内容，本该是一门可复利的生意</h1>
      </div>
      <div className="flex w-full max-w-3xl flex-col gap-3">
        <div className="flex items-center gap-2">
          <div
            ref={row}
            role="group"
            aria-label="推荐问题"
            className="flex min-w-0 flex-1 gap-2 overflow-x-auto scroll-smooth pb-1 [scrollbar-width:thin]"
          >
            {SCENARIO_TEMPLATES.map((template) => (
              <Button
                key={template.label}
                variant="outline"
                size="sm"
                className="shrink-0 rounded-full"
                data-template={template.label}
                disabled={props.is_creating}
                onClick={() => set_draft((prev) => ({ text: template.prompt, seq: (prev?.seq ?? 0) + 1 }))}
              >
                {template.label}
              </Button>
            ))}
          </div>
          <Button
            variant="ghost"
            size="sm"
            className="shrink-0"
            onClick={() => row.current?.scrollBy({ left: 240, behavior: "smooth" })}
          >
            查看更多推荐问题
            <ChevronRight />
          </Button>
        </div>
        {props.allow_overview ? props.overview : null}
        <ChatComposer
          onSend={props.onSend}
          onAbort={() => {}}
          is_streaming={false}
          disabled={props.is_creating}
          draft={draft}
          platform_options={props.platform_options}
          platform={props.platform}
          onPlatformChange={props.onPlatformChange}
        />
      </div>
    </div>
  );
}
