import { useState } from "react";
import { use_resource } from "@/core/use_resource";
import { Badge } from "@/core/ui/badge";
import { Button } from "@/core/ui/button";
import { Card, CardContent } from "@/core/ui/card";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "@/core/ui/table";
import { EmptyState } from "@/core/views/empty_state";
import { InlineAlert } from "@/core/views/inline_alert";
import { SkeletonList } from "@/core/views/skeleton_list";
import { CHANNELS_PATH, set_binding_status, unbind } from "./api";
import { BindDialog } from "./bind_dialog";
import { MessageDialog } from "./message_dialog";
import { CardTop, report_action } from "./parts";
import { capability_text, type ChannelOverview, type DmBinding } from "./types";

/** The "私信账号" tab: channels from the adapter registry and the accounts bound to them. */
export function ChannelsTab() {
  const overview = use_resource<ChannelOverview>(CHANNELS_PATH);
  const [binding_open, set_binding_open] = useState(false);
  const [messaging, set_messaging] = useState<DmBinding | null>(null);
  const channels = overview.data?.channels ?? [];
  const bindings = overview.data?.bindings ?? [];

  return (
    <div className="flex flex-col gap-4" data-slot="channels-tab">
      {overview.error_message ? (
        <InlineAlert variant="error" message={overview.error_message || "通道数据加载失败"} />
      ) : null}
      <Card>
        <CardTop
          title="可绑定私信账号"
          description="能力与执行位置由适配器注册表推导；未声明私信能力的通道不会出现，也不能绑定"
          action={<Button onClick={() => set_binding_open(true)}>绑定账号</Button>}
        />
        <CardContent className="flex flex-col gap-3">
          {overview.is_loading && !overview.data ? (
            <SkeletonList rows={3} />
          ) : (
            <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-3">
              {channels.map((c) => (
                <div key={c.channel_code} data-slot="channel-tile" className="rounded-md border border-line p-3">
                  <div className="font-medium text-fg">{c.display_name}</div>
                  <div className="mt-1 text-xs text-fg-secondary">能力：{capability_text(c.capabilities)}</div>
                  <div className="mt-1 text-xs text-fg-muted">
                    {c.requires_approval ? "发送默认需人工确认" : "按发布策略执行"}
                  </div>
                </div>
              ))}
            </div>
          )}
          <p className="text-xs text-fg-muted">
            X 私信需在 X 开发者后台开启 DM 权限并重新授权后才可用；无公开私信接口的平台不登记为私信通道。
          </p>
        </CardContent>
      </Card>
      <Card>
        <CardTop title="已绑定账号" description="绑定只记录账号与私信通道的关系，不保存任何登录态；停用后该账号不参与发送" />
        <CardContent>
          {overview.is_loading && !overview.data ? (
            <SkeletonList rows={3} />
          ) : bindings.length === 0 ? (
            <EmptyState title="暂无已绑定的私信账号" description="绑定已授权的 X 账号后，才能用该账号给线索发私信" />
          ) : (
            <Table data-slot="bindings-table">
              <TableHeader>
                <TableRow>
                  <TableHead>私信通道</TableHead>
                  <TableHead>账号</TableHead>
                  <TableHead>状态</TableHead>
                  <TableHead>操作</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                {bindings.map((b) => {
                  const active = b.status === "active";
                  return (
                    <TableRow key={b.id} data-binding={b.account_name}>
                      <TableCell>{b.channel_name}</TableCell>
                      <TableCell className="max-w-64 truncate">{b.account_name}</TableCell>
                      <TableCell>
                        <Badge variant={active ? "success" : "secondary"}>{active ? "已启用" : "已停用"}</Badge>
                      </TableCell>
                      <TableCell>
                        <div className="flex gap-1">
                          <Button size="xs" variant="outline" disabled={!active} onClick={() => set_messaging(b)}>
                            私信触达
                          </Button>
                          <Button
                            size="xs"
                            variant="ghost"
                            onClick={() =>
                              void report_action(
                                set_binding_status(b.id, active ? "disabled" : "active"),
                                active ? "账号已停用" : "账号已启用",
                                overview.reload,
                              )
                            }
                          >
                            {active ? "停用" : "启用"}
                          </Button>
                          <Button size="xs" variant="ghost" onClick={() => void report_action(unbind(b.id), "账号已解绑", overview.reload)}>
                            解绑
                          </Button>
                        </div>
                      </TableCell>
                    </TableRow>
                  );
                })}
              </TableBody>
            </Table>
          )}
        </CardContent>
      </Card>
      <BindDialog
        open={binding_open}
        channels={channels}
        onOpenChange={set_binding_open}
        onBound={overview.reload}
      />
      <MessageDialog binding={messaging} onClose={() => set_messaging(null)} />
    </div>
  );
}
