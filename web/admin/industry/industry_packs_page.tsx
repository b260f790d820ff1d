import { useState } from "react";
import { PackageIcon, RefreshCwIcon } from "lucide-react";
import type { ApiResult } from "@/core/api";
import { notify } from "@/core/notify";
import { Button } from "@/core/ui/button";
import { ConfirmDialog } from "@/core/views/confirm_dialog";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { SkeletonList } from "@/core/views/skeleton_list";
import { PageHeader } from "@/layout/page_header";
import { use_permissions } from "@/session/permissions";
import { use_loaded_list } from "../generation/use_loaded_list";
import { PACKS_PATH, roll_back, save_rollout, switch_pack } from "./industry_api";
import { PackCard } from "./pack_card";
import { PresetDialog } from "./preset_dialog";
import type { IndustryPack } from "./types";

const DESCRIPTION =
  "统一层不变，行业差异只替换五项预设与必要适配器；必要适配器为已接入的全部内容平台，启用前校验是否已接入（承接通道另校验发送与回执），缺失即拒绝；灰度按用户稳定分桶，可回退上一版本";

function items_of(data: unknown): IndustryPack[] {
  if (Array.isArray(data)) return data as IndustryPack[];
  const items = (data as { items?: unknown } | null)?.items;
  return Array.isArray(items) ? (items as IndustryPack[]) : [];
}

export default function IndustryPacksPage() {
  const { has } = use_permissions();
  const can_write = has("industry:write");
  const list = use_loaded_list<unknown>(PACKS_PATH, "行业包加载失败");
  const packs = list.data === null ? null : items_of(list.data);
  const [busy, set_busy] = useState<ReadonlySet<string>>(new Set());
  const [editing, set_editing] = useState<IndustryPack | null>(null);
  const [rolling_back, set_rolling_back] = useState<IndustryPack | null>(null);

  const mark = (code: string, running: boolean) =>
    set_busy((s) => {
      const next = new Set(s);
      if (running) next.add(code);
      else next.delete(code);
      return next;
    });

  // Every successful change puts the returned pack in place of the old one.
  const put_in_place = (updated: IndustryPack) =>
    list.replace((current) => {
      const replaced = items_of(current).map((p) => (p.code === updated.code ? updated : p));
      return Array.isArray(current) ? replaced : { ...(current as object), items: replaced };
    });

  const run = async (
    pack: IndustryPack,
    call: () => Promise<ApiResult<IndustryPack>>,
    success: (updated: IndustryPack) => string,
  ): Promise<boolean> => {
    mark(pack.code, true);
    const result = await call();
    mark(pack.code, false);
    if (!result.ok || !result.data) {
      notify.error(result.message || "操作失败");
      return false;
    }
    put_in_place(result.data);
    notify.success(success(result.data));
    return true;
  };

  const on_switch = (pack: IndustryPack, enabled: boolean) =>
    void run(
      pack,
      () => switch_pack(pack.code, enabled),
      (p) => (enabled ? `已启用「${p.name}」` : `已停用「${p.name}」`),
    );

  const on_save_rollout = (pack: IndustryPack, percent: number) =>
    void run(
      pack,
      () => save_rollout(pack.code, percent),
      (p) => `「${p.name}」灰度已设为 ${p.rollout_percent}%`,
    );

  const confirm_roll_back = async () => {
    if (rolling_back === null) return;
    const ok = await run(
      rolling_back,
      () => roll_back(rolling_back.code),
      (p) => `已回退「${p.name}」到上一版本（v${p.version}）`,
    );
    if (ok) set_rolling_back(null);
  };

  return (
    <div data-slot="industry-packs-page" className="flex flex-col gap-4">
      <PageHeader
        title="行业包"
        description={DESCRIPTION}
        actions={
          <Button variant="outline" disabled={list.is_loading} onClick={list.reload}>
            <RefreshCwIcon />
            刷新
          </Button>
        }
      />
      {list.error_message !== null && <InlineAlert variant="error" message={list.error_message} />}
      {list.is_loading && packs === null ? (
        <SkeletonList rows={6} />
      ) : packs === null ? null : packs.length === 0 ? (
        <EmptyState icon={<PackageIcon />} title="暂无行业包" description="后端初始化行业包预设后会在此展示" />
      ) : (
        <div className="grid grid-cols-1 gap-4 xl:grid-cols-2">
          {packs.map((pack) => (
            <PackCard
              key={pack.code}
              pack={pack}
              can_write={can_write}
              busy={busy.has(pack.code)}
              onSwitch={on_switch}
              onEdit={set_editing}
              onSaveRollout={on_save_rollout}
              onRollBack={set_rolling_back}
            />
          ))}
        </div>
      )}
      <PresetDialog
        pack={editing}
        onOpenChange={(open) => !open && set_editing(null)}
        onSaved={put_in_place}
        onBusyChange={mark}
      />
      <ConfirmDialog
        open={rolling_back !== null}
        onOpenChange={(open) => !open && set_rolling_back(null)}
        title="回退到上一版本？"
        description={
          rolling_back === null
            ? ""
            : `将把「${rolling_back.name}」恢复到 v${rolling_back.previous_version ?? "—"}，版本号继续递增并关闭灰度；当前 v${rolling_back.version} 的预设会被覆盖。`
        }
        confirm_label="回退"
        is_pending={rolling_back !== null && busy.has(rolling_back.code)}
        onConfirm={() => void confirm_roll_back()}
      />
    </div>
  );
}
