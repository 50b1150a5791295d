// The HTTPS client on WinHTTP: one session per call, every handle closed on every path.
#include "support/https.h"

#include "support/text.h"

#include <windows.h>

#include <winhttp.h>

namespace {

// Closes whatever was opened, in reverse order.
struct Handles {
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    ~Handles() {
        if (request) WinHttpCloseHandle(request);
        if (connection) WinHttpCloseHandle(connection);
        if (session) WinHttpCloseHandle(session);
    }
};

} // namespace

bool httpsRequest(const std::wstring& method, const std::string& url, const std::string* body,
                  std::string& responseBody, std::int32_t& status, std::string& error, std::int32_t timeoutMs,
                  std::uint64_t maxBytes) noexcept {
    try {
        responseBody.clear();
        status = 0;

        const std::wstring wideUrl = toUtf16(url);
        wchar_t host[256] = {};
        wchar_t path[1024] = {};
        wchar_t extra[1024] = {};
        URL_COMPONENTS parts = {};
        parts.dwStructSize = sizeof(parts);
        parts.lpszHostName = host;
        parts.dwHostNameLength = static_cast<DWORD>(std::size(host));
        parts.lpszUrlPath = path;
        parts.dwUrlPathLength = static_cast<DWORD>(std::size(path));
        parts.lpszExtraInfo = extra;
        parts.dwExtraInfoLength = static_cast<DWORD>(std::size(extra));
        if (wideUrl.empty() ||
            !WinHttpCrackUrl(wideUrl.c_str(), static_cast<DWORD>(wideUrl.size()), 0, &parts) ||
            host[0] == L'\0') {
            error = httpsInvalidUrlMessage;
            return false;
        }
        if (parts.nScheme != INTERNET_SCHEME_HTTPS) {
            error = httpsNotHttpsMessage;
            return false;
        }
        const std::wstring target =
            std::wstring(path, parts.dwUrlPathLength) + std::wstring(extra, parts.dwExtraInfoLength);

        Handles h;
        h.session = WinHttpOpen(L"Varnhold/1.0", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0);
        if (!h.session) {
            error = httpsNoNetworkMessage;
            return false;
        }
        WinHttpSetTimeouts(h.session, timeoutMs, timeoutMs, timeoutMs, timeoutMs);

        h.connection = WinHttpConnect(h.session, host, parts.nPort, 0);
        if (h.connection) {
            h.request =
                WinHttpOpenRequest(h.connection, method.c_str(), target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                   WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
        }
        if (!h.connection || !h.request) {
            error = httpsConnectionFailedMessage;
            return false;
        }
        // The wait for the response headers has a timeout of its own, which Wine leaves unlimited:
        // the same limit, so that a server that stops answering ends the call.
        DWORD responseTimeout = static_cast<DWORD>(timeoutMs);
        WinHttpSetOption(h.request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout,
                         sizeof(responseTimeout));

        BOOL sent = FALSE;
        if (body) {
            static const wchar_t formHeader[] = L"Content-Type: application/x-www-form-urlencoded\r\n";
            sent = WinHttpSendRequest(h.request, formHeader, static_cast<DWORD>(-1L),
                                      const_cast<char*>(body->data()), static_cast<DWORD>(body->size()),
                                      static_cast<DWORD>(body->size()), 0);
        } else {
            sent = WinHttpSendRequest(h.request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                                      0, 0);
        }
        if (!sent || !WinHttpReceiveResponse(h.request, nullptr)) {
            error = httpsFailureMessage(GetLastError());
            return false;
        }

        DWORD code = 0;
        DWORD codeSize = sizeof(code);
        if (WinHttpQueryHeaders(h.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                WINHTTP_HEADER_NAME_BY_INDEX, &code, &codeSize, WINHTTP_NO_HEADER_INDEX)) {
            status = static_cast<std::int32_t>(code);
        }

        try {
            readCappedBody(
                [&](std::uint32_t& ready) {
                    DWORD n = 0;
                    if (!WinHttpQueryDataAvailable(h.request, &n)) return false;
                    ready = n;
                    return true;
                },
                [&](char* buffer, std::uint32_t size, std::uint32_t& got) {
                    DWORD n = 0;
                    if (!WinHttpReadData(h.request, buffer, size, &n)) return false;
                    got = n;
                    return true;
                },
                maxBytes, responseBody);
        } catch (...) {
            // Out of memory inside the loop: the body read so far stands.
        }
        return true;
    } catch (...) {
        error = httpsConnectionFailedMessage;
        return false;
    }
}

bool httpsGet(const std::string& url, std::string& responseBody, std::int32_t& status, std::string& error,
              std::int32_t timeoutMs, std::uint64_t maxBytes) noexcept {
    return httpsRequest(L"GET", url, nullptr, responseBody, status, error, timeoutMs, maxBytes);
}
