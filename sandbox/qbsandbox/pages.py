"""HTML pages: the consent page, the maker's callback page and product page, error pages."""

from html import escape

_STYLE = """<style>
body{font-family:sans-serif;background:#f4f5f8;margin:0}
.box{max-width:560px;margin:40px auto;background:#fff;border:1px solid #ccd;border-radius:6px;padding:24px}
h1{font-size:20px;margin-top:0}.company{display:flex;justify-content:space-between;align-items:center;
border-top:1px solid #e4e4ea;padding:10px 0}button{background:#2ca01c;color:#fff;border:0;border-radius:4px;
padding:8px 16px;font-size:14px;cursor:pointer}label{display:block;margin-top:12px;font-weight:bold}
input[readonly]{width:100%;font:16px monospace;padding:6px;box-sizing:border-box}.muted{color:#667;font-size:13px}
</style>"""


def page(title, body):
    return ("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>%s</title>%s</head>"
            "<body><div class=\"box\">%s</div></body></html>\n" % (escape(title), _STYLE, body))


def consent(app_name, token, companies):
    rows = []
    for c in companies:
        rows.append(
            '<form class="company" method="post" action="/Connect/Authorise">'
            '<span>%s<br><span class="muted">Company ID %s</span></span>'
            '<input type="hidden" name="oauth_token" value="%s">'
            '<input type="hidden" name="realm" value="%s">'
            '<button type="submit" id="authorise-%s">Authorise</button></form>'
            % (escape(c.name), escape(c.realm), escape(token), escape(c.realm), escape(c.realm)))
    body = ("<h1>Connect %s to QuickBooks (sandbox)</h1>"
            "<p><b>%s</b> would like to access your company's data: customers, vendors, transactions and "
            "reports. Choose the company to authorise.</p>%s"
            '<p class="muted">This is the local sandbox service; no real data leaves this computer.</p>'
            % (escape(app_name), escape(app_name), "".join(rows)))
    return page("Authorise %s" % app_name, body)


def consent_oauth2(app_name, params, companies):
    """The OAuth 2.0 consent page: plain forms, one per company, and one to deny."""
    hidden = "".join('<input type="hidden" name="%s" value="%s">' % (escape(k), escape(v or ""))
                     for k, v in params.items())
    rows = []
    for c in companies:
        rows.append(
            '<form class="company" method="post" action="/connect/oauth2">'
            '<span>%s<br><span class="muted">Company ID %s</span></span>%s'
            '<input type="hidden" name="realm" value="%s">'
            '<input type="hidden" name="decision" value="authorise">'
            '<button type="submit" id="authorise-%s">Authorise</button></form>'
            % (escape(c.name), escape(c.realm), hidden, escape(c.realm), escape(c.realm)))
    deny = ('<form class="company" method="post" action="/connect/oauth2">'
            '<span>Connect no company</span>%s<input type="hidden" name="decision" value="deny">'
            '<button type="submit" id="deny" style="background:#8d9096">Deny</button></form>' % hidden)
    body = ("<h1>Connect %s to QuickBooks (sandbox)</h1>"
            "<p><b>%s</b> would like to access your company's data: customers, vendors, transactions and "
            "reports. Choose the company to authorise.</p>%s%s"
            '<p class="muted">This is the local sandbox service; no real data leaves this computer.</p>'
            % (escape(app_name), escape(app_name), "".join(rows), deny))
    return page("Authorise %s" % app_name, body)


def authorised(verifier, realm, error=None):
    if error:
        body = "<h1>Authorisation not completed</h1><p>%s</p>" % escape(error)
        return page("Authorisation not completed", body)
    body = ("<h1>Quillvault is authorised</h1>"
            "<p>Copy these two codes into Quillvault's \"Enter QuickBooks Authorisation Codes\" window.</p>"
            '<label for="companyId">Company ID</label>'
            '<input id="companyId" type="text" readonly value="%s" onclick="this.select()">'
            '<label for="authorisationCode">Authorisation Code</label>'
            '<input id="authorisationCode" type="text" readonly value="%s" onclick="this.select()">'
            '<p class="muted">You can close this window afterwards.</p>' % (escape(realm), escape(verifier)))
    return page("Quillvault authorised", body)


def product():
    body = ("<h1>Quillvault</h1><p>Offline backups of your QuickBooks Online company: every customer, "
            "vendor, invoice and more, saved as XML, JSON or CSV files.</p>"
            '<p><a href="/soft/versions.txt">Version list</a></p>')
    return page("Quillvault", body)


def index():
    body = ("<h1>QuickBooks Online sandbox</h1><p>Local stand-in for the accounting service.</p><ul>"
            '<li><a href="/soft/Quillvault/">Product page</a></li>'
            '<li><a href="/_control/companies">Companies</a></li>'
            '<li><a href="/_control/requests">Request log</a></li></ul>')
    return page("QuickBooks Online sandbox", body)


def error(status, title, text):
    return page("%d %s" % (status, title), "<h1>%d %s</h1><p>%s</p>" % (status, escape(title), escape(text)))
