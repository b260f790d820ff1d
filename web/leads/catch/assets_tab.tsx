import { useState } from "react";
import { api_base_url } from "@/core/api";
import { open_external } from "@/core/bridge";
import { MISSING } from "@/core/format";
import { notify } from "@/core/notify";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/core/ui/card";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { EmptyState } from "@/core/views/empty_state";
import { SkeletonList } from "@/core/views/skeleton_list";
import { publish_asset } from "./catch_api";
import { EditLandingDialog, NewLandingDialog } from "./landing_dialogs";
import { ASSET_STATUSES, ASSET_TYPES, label_of } from "./labels";
import { NewQrDialog, QrDialog } from "./qr_dialogs";
import { field_labels, read_landing_config } from "./rules";
import type { CaptureAsset, LandingCatalog } from "./types";
import type { CatchData } from "./use_catch_data";

function template_label(asset: CaptureAsset, catalog: LandingCatalog | null): string {
  const key = read_landing_config(asset.config).template;
  return catalog?.templates.find((t) => t.key === key)?.label ?? key;
}

function fields_text(asset: CaptureAsset, catalog: LandingCatalog | null): string {
  if (asset.type === "landing_page") return field_labels(read_landing_config(asset.config).fields, catalog?.fields ?? null);
  if (asset.type === "qr_code") {
    const targets = asset.config.targets;
    return `${Array.isArray(targets) ? targets.length : 0} 个目标`;
  }
  return MISSING;
}

/** The capture entries: landing pages with publish, copy, preview and edit; live QR codes with their picture. */
export function AssetsTab({ data }: { data: CatchData }) {
  const [publishing, set_publishing] = useState<string | null>(null);
  const [creating, set_creating] = useState<"landing" | "qr" | null>(null);
  const [editing, set_editing] = useState<CaptureAsset | null>(null);
  const [qr_of, set_qr_of] = useState<CaptureAsset | null>(null);

  const publish = async (asset: CaptureAsset) => {
    if (publishing !== null || !asset.slug) return;
    set_publishing(asset.id);
    try {
      const result = await publish_asset(asset.id);
      notify.success(`已发布：${result.page_url}`);
      data.reload();
    } catch (error) {
      notify.error(error instanceof Error && error.message !== "" ? error.message : "发布失败");
    } finally {
      set_publishing(null);
    }
  };

  const copy = async (asset: CaptureAsset) => {
    if (!asset.slug) return;
    const address = `${api_base_url}/p/${asset.slug}`;
    try {
      await navigator.clipboard.writeText(address);
      notify.success(`已复制：${address}`);
    } catch {
      notify.error("复制失败，请手动选择地址");
    }
  };

  const preview = (asset: CaptureAsset) => {
    open_external(`${api_base_url}/catch/assets/${encodeURIComponent(asset.id)}/preview`).catch(() => {
      notify.error("无法打开预览");
    });
  };

  return (
    <Card>
      <CardHeader className="flex flex-row flex-wrap items-start justify-between gap-3">
        <div className="min-w-0">
          <CardTitle>承接资产</CardTitle>
          <CardDescription>落地页、活码、企微、小程序与电话等承接入口</CardDescription>
        </div>
        <div className="flex gap-2">
          <Button size="sm" onClick={() => set_creating("landing")}>
            新建落地页
          </Button>
          <Button size="sm" variant="outline" onClick={() => set_creating("qr")}>
            新建活码
          </Button>
        </div>
      </CardHeader>
      <CardContent>
        {data.assets_loading ? (
          <SkeletonList rows={5} />
        ) : data.assets.length === 0 ? (
          <EmptyState
            title="暂无承接资产"
            description="「新建落地页」承接官网表单，「新建活码」把线下扫码导向多个承接目标"
          />
        ) : (
          <div className="overflow-x-auto rounded-md border border-line">
            <Table className="table-fixed">
              <TableHeader>
                <TableRow>
                  <TableHead className="w-48">名称</TableHead>
                  <TableHead className="w-16">类型</TableHead>
                  <TableHead className="w-36">公开路径</TableHead>
                  <TableHead className="w-24">模板</TableHead>
                  <TableHead className="w-36">字段</TableHead>
                  <TableHead className="w-32">状态</TableHead>
                  <TableHead className="w-64">操作</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {data.assets.map((asset) => {
                  const status = label_of(ASSET_STATUSES, asset.status);
                  const is_landing = asset.type === "landing_page";
                  return (
                    <TableRow key={asset.id} data-asset-id={asset.id}>
                      <TableCell>
                        <span className="block truncate text-fg" title={asset.name} dir="auto">
                          {asset.name}
                        </span>
                      </TableCell>
                      <TableCell>{label_of(ASSET_TYPES, asset.type) ?? asset.type}</TableCell>
                      <TableCell className="truncate font-mono text-xs">{asset.slug ?? MISSING}</TableCell>
                      <TableCell className="truncate">{is_landing ? template_label(asset, data.catalog) : MISSING}</TableCell>
                      <TableCell className="truncate">{fields_text(asset, data.catalog)}</TableCell>
                      <TableCell>
                        <div className="flex flex-wrap gap-1">
                          <Badge variant={status?.badge ?? "outline"}>{status?.label ?? asset.status}</Badge>
                          {is_landing ? (
                            <Badge variant="outline">{asset.page_hash === null ? "未发布" : "已发布"}</Badge>
                          ) : null}
                        </div>
                      </TableCell>
                      <TableCell>
                        {is_landing ? (
                          <div className="flex flex-wrap gap-x-3">
                            <Button variant="link" size="xs" className="px-0" onClick={() => preview(asset)}>
                              预览
                            </Button>
                            <Button
                              variant="link"
                              size="xs"
                              className="px-0"
                              disabled={publishing !== null || !asset.slug}
                              onClick={() => void publish(asset)}
                            >
                              {publishing === asset.id ? "发布中" : "发布"}
                            </Button>
                            <Button
                              variant="link"
                              size="xs"
                              className="px-0"
                              disabled={!asset.slug}
                              onClick={() => void copy(asset)}
                            >
                              复制地址
                            </Button>
                            <Button variant="link" size="xs" className="px-0" onClick={() => set_editing(asset)}>
                              编辑
                            </Button>
                          </div>
                        ) : asset.type === "qr_code" ? (
                          <Button variant="link" size="xs" className="px-0" onClick={() => set_qr_of(asset)}>
                            二维码
                          </Button>
                        ) : (
                          MISSING
                        )}
                      </TableCell>
                    </TableRow>
                  );
                })}
              </TableBody>
            </Table>
          </div>
        )}
      </CardContent>
      <NewLandingDialog open={creating === "landing"} on_close={() => set_creating(null)} on_created={data.reload} />
      <NewQrDialog open={creating === "qr"} on_close={() => set_creating(null)} on_created={data.reload} />
      <EditLandingDialog
        asset={editing}
        catalog={data.catalog}
        on_close={() => set_editing(null)}
        on_saved={data.reload}
      />
      <QrDialog asset={qr_of} on_close={() => set_qr_of(null)} />
    </Card>
  );
}
