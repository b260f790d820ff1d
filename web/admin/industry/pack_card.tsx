import { useId, useState } from "react";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Slider } from "@/core/ui/slider";
import { Switch } from "@/core/ui/switch";
import { adapter_badge, list_text, pack_controls } from "./industry_rules";
import type { IndustryPack } from "./types";

export type PackCardProps = {
  pack: IndustryPack;
  can_write: boolean;
  busy: boolean;
  onSwitch: (pack: IndustryPack, enabled: boolean) => void;
  onEdit: (pack: IndustryPack) => void;
  onSaveRollout: (pack: IndustryPack, percent: number) => void;
  onRollBack: (pack: IndustryPack) => void;
};

function SummaryRow({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex gap-2 text-sm">
      <dt className="w-16 shrink-0 text-fg-muted">{label}</dt>
      <dd className="min-w-0 break-words text-fg">{value}</dd>
    </div>
  );
}

function RolloutPanel({ pack, can_write, busy, onSaveRollout, onRollBack }: Omit<PackCardProps, "onSwitch" | "onEdit">) {
  const controls = pack_controls(pack, can_write, busy);
  // The card keys this panel by share and version, so a new answer resets the slider.
  const [value, set_value] = useState(pack.rollout_percent);
  const label_id = useId();
  const has_previous = pack.previous_version !== null;
  return (
    <section data-slot="rollout-panel" aria-labelledby={label_id} className="flex flex-col gap-2 rounded-md border border-line p-3">
      <div className="flex flex-wrap items-center gap-2 text-sm">
        <span id={label_id} className="font-medium text-fg">
          灰度比例
        </span>
        <Badge variant={pack.rollout_percent > 0 ? "info" : "secondary"}>{pack.rollout_percent}%</Badge>
        <span className="text-xs text-fg-muted">
          {has_previous ? `v${pack.previous_version} ↔ v${pack.version}` : "暂无上一版本"}
        </span>
      </div>
      <div className="flex items-center gap-3">
        <Slider
          min={0}
          max={100}
          step={5}
          value={[value]}
          disabled={!controls.rollout_usable}
          onValueChange={(values) => set_value(values[0] ?? 0)}
          thumb_label={`「${pack.name}」灰度比例`}
        />
        <span className="w-10 shrink-0 text-right text-sm tabular-nums text-fg">{value}%</span>
      </div>
      <p className="text-xs text-fg-muted">
        {has_previous
          ? `命中分桶的用户使用 v${pack.version}，其余用户仍用 v${pack.previous_version}`
          : "保存一次预设后才产生上一版本，可用于按比例灰度与回退"}
      </p>
      <div className="flex flex-wrap gap-2">
        <Button size="sm" disabled={!controls.can_save_rollout(value)} onClick={() => onSaveRollout(pack, value)}>
          保存灰度
        </Button>
        <Button size="sm" variant="outline" disabled={!controls.can_roll_back} onClick={() => onRollBack(pack)}>
          回退上一版本
        </Button>
      </div>
    </section>
  );
}

export function PackCard(props: PackCardProps) {
  const { pack, can_write, busy, onSwitch, onEdit } = props;
  const controls = pack_controls(pack, can_write, busy);
  const enabled = pack.status === "enabled";
  return (
    <Card data-slot="industry-pack" data-pack-code={pack.code} className="min-w-0">
      <CardHeader>
        <div className="flex items-start justify-between gap-3">
          <div className="flex min-w-0 flex-col gap-1.5">
            <div className="flex flex-wrap items-center gap-2">
              <CardTitle className="break-all">{pack.name}</CardTitle>
              <Badge variant={enabled ? "success" : "secondary"}>{enabled ? "已启用" : "未启用"}</Badge>
              <Badge variant="outline" className="font-mono">
                {pack.code}
              </Badge>
              <Badge variant="outline">v{pack.version}</Badge>
            </div>
            <CardDescription className="break-words">{pack.description}</CardDescription>
          </div>
          <div className="flex shrink-0 items-center gap-2 text-sm">
            <span className="text-fg-secondary">
              {enabled ? "启用中" : "未启用"}
            </span>
            <Switch
              aria-label={`启用「${pack.name}」`}
              checked={enabled}
              disabled={controls.switch_disabled}
              onCheckedChange={(checked) => onSwitch(pack, checked)}
            />
          </div>
        </div>
      </CardHeader>
      <CardContent className="flex flex-col gap-4">
        <dl className="grid gap-1.5">
          <SummaryRow label="内容形态" value={list_text(pack.content_forms)} />
          <SummaryRow label="承接方式" value={list_text(pack.catch_channels)} />
          <SummaryRow label="归因重点" value={pack.attribution_focus || "—"} />
          <SummaryRow label="归因窗口" value={`${pack.attribution_window_days} 天`} />
          <SummaryRow label="合规重点" value={list_text(pack.compliance_focus)} />
          <SummaryRow label="核心指标" value={list_text(pack.core_metrics)} />
        </dl>
        <div className="flex flex-col gap-2">
          <span className="text-sm font-medium text-fg">已接入适配器</span>
          <div className="flex flex-wrap gap-1.5">
            {pack.required_adapters.length === 0 ? (
              <span className="text-xs text-fg-muted">—</span>
            ) : (
              pack.required_adapters.map((a) => {
                const look = adapter_badge(a);
                return (
                  <Badge key={`${a.category}:${a.key}`} variant={look.variant}>
                    {look.text}
                  </Badge>
                );
              })
            )}
          </div>
          {!pack.is_ready && (
            <p role="note" className="text-xs text-warning">
              启用前需注册：{pack.missing_adapters.join("、")}
            </p>
          )}
        </div>
        <RolloutPanel key={`${pack.version}:${pack.rollout_percent}`} {...props} />
        <div>
          {can_write ? (
            <Button size="sm" variant="outline" disabled={!controls.can_edit} onClick={() => onEdit(pack)}>
              编辑预设
            </Button>
          ) : (
            <p className="text-xs text-fg-muted">当前账号无启用权限</p>
          )}
        </div>
      </CardContent>
    </Card>
  );
}
