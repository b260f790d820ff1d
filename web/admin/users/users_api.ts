import { api_request, api_send, encode_path_segment, type ApiResult, type Paged } from "@/core/api";
import type { AdminUser, PermissionModule, Role, UserStatus } from "./types";

export type UserQuery = { page: number; page_size: number; keyword: string; status: UserStatus | null };

export function fetch_users(q: UserQuery): Promise<Paged<AdminUser>> {
  return api_request<Paged<AdminUser>>("/users", {
    silent: true,
    query: {
      page: q.page,
      page_size: q.page_size,
      keyword: q.keyword === "" ? undefined : q.keyword,
      status: q.status ?? undefined,
    },
  });
}

/** The first 100 roles: these pages never page through roles. */
export function fetch_roles(): Promise<Paged<Role>> {
  return api_request<Paged<Role>>("/roles", { silent: true, query: { page: 1, page_size: 100 } });
}

export function fetch_permission_catalogue(): Promise<PermissionModule[]> {
  return api_request<PermissionModule[]>("/permissions");
}

const user_path = (id: string) => `/users/${encode_path_segment(id)}`;
const role_path = (id: string) => `/roles/${encode_path_segment(id)}`;

export function create_user(body: { phone: string; nickname: string; role_ids: string[] }): Promise<ApiResult<AdminUser>> {
  return api_send<AdminUser>("/users", { method: "POST", body });
}

export function update_user(id: string, body: { nickname: string; role_ids: string[] }): Promise<ApiResult<AdminUser>> {
  return api_send<AdminUser>(user_path(id), { method: "PATCH", body });
}

export function set_user_status(id: string, status: UserStatus): Promise<ApiResult<AdminUser>> {
  return api_send<AdminUser>(`${user_path(id)}/status`, { method: "POST", body: { status } });
}

export function delete_user(id: string): Promise<ApiResult<null>> {
  return api_send<null>(user_path(id), { method: "DELETE" });
}

export function create_role(body: { code: string; name: string; description?: string }): Promise<ApiResult<Role>> {
  return api_send<Role>("/roles", { method: "POST", body });
}

export function update_role(id: string, body: { name: string; description: string }): Promise<ApiResult<Role>> {
  return api_send<Role>(role_path(id), { method: "PATCH", body });
}

export function delete_role(id: string): Promise<ApiResult<null>> {
  return api_send<null>(role_path(id), { method: "DELETE" });
}

export function save_role_permissions(id: string, permission_codes: string[]): Promise<ApiResult<Role>> {
  return api_send<Role>(`${role_path(id)}/permissions`, { method: "PUT", body: { permission_codes } });
}
