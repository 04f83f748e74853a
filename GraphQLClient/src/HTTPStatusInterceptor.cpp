#include "GraphQLClient/HTTPStatusInterceptor.hpp"

#include "GraphQLClient/HTTPStatusFailure.hpp"

namespace kavori {

asio::awaitable<HTTPResponse> HTTPStatusInterceptor::intercept(HTTPRequest request,
                                                               HTTPChainRest rest) {
  HTTPResponse response = co_await rest.proceed(std::move(request));
  if (response.status < 200 || response.status > 299) throw HTTPStatusFailure(response.status);
  co_return response;
}

}  // namespace kavori
