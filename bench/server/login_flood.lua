-- wrk script: wrong-password logins without pause (run.sh flood).
wrk.method = "POST"
wrk.body = '{"username":"flood","password":"wrong-password"}'
wrk.headers["Content-Type"] = "application/json"
